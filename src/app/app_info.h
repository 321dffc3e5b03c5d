#pragma once
// The program's fixed identity and notices, in one place.

#include <string>

namespace corvane {

inline constexpr const char* TOOL_NAME = "Corvane";
inline constexpr const char* TOOL_VER = "1.0";

inline constexpr const char* RISK_BRIEF =
    "【风险与责任】赛果不确定，历史统计不能预测未来，无中奖承诺；本输出仅为数据探索，非投注建议。"
    "量力而行，禁止大额/借贷投注，仅通过中国体育彩票官方渠道购彩。"
    "因使用本结果投注产生的损失由使用者自负，开发者与版权方不承担法律责任。";

// The maker's credit values: a project, not a person.
inline constexpr const char* AUTHOR = "Corvane 项目组";
inline constexpr const char* ORGANISATION = "Corvane 开源项目";
inline constexpr const char* EMAIL = "未公开";
inline constexpr const char* CHAT_GROUP = "未设立";
inline constexpr const char* MESSENGER_ID = "未公开";
inline constexpr const char* OWNERSHIP = "版权所有 © Corvane 项目组";
// The licence (LICENSE in the source tree, copyright in the package).
inline constexpr const char* LICENCE = "MIT";

// One wording of the two credit lines wherever they appear (report file, about text, guide).
inline std::string credit_line() {
  return std::string("作者：") + AUTHOR + "  单位：" + ORGANISATION + "  邮箱：" + EMAIL;
}
inline std::string contact_line() {
  return std::string("交流群：") + CHAT_GROUP + "  联系：" + MESSENGER_ID + "  " + OWNERSHIP + "  许可证：" + LICENCE;
}

}  // namespace corvane
