#include "app/command_line.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <regex>

#include "app/app_info.h"
#include "base/edit_distance.h"
#include "base/local_time.h"
#include "base/numbers.h"
#include "base/text.h"

namespace corvane {

namespace {

const char* const HELP_TEXT = "显示本帮助并退出";
const char* const VERSION_TEXT = "显示版本并退出";
const char* const OPTIONS_GROUP = "选项";
const char* const SUBCOMMANDS_GROUP = "子命令";

// Type names as the parser writes them, in Chinese.
std::string chinese_type(const std::string& type) {
  static const std::map<std::string, std::string> names = {{"TEXT", "文本"},  {"INT", "整数"},    {"UINT", "非负整数"},
                                                           {"FLOAT", "数值"}, {"NUMBER", "数值"}, {"BOOLEAN", "是/否"},
                                                           {"FILE", "文件"},  {"DIR", "文件夹"},  {"PATH", "路径"}};
  auto it = names.find(type);
  return it == names.end() ? type : it->second;
}

class ChineseFormatter : public CLI::Formatter {
 public:
  ChineseFormatter() {
    label("Usage", "用法");
    label("OPTIONS", OPTIONS_GROUP);
    label("Positionals", "位置参数");
    label("SUBCOMMAND", SUBCOMMANDS_GROUP);
    label("SUBCOMMANDS", SUBCOMMANDS_GROUP);
    label("REQUIRED", "（必填）");
    label("Env", "环境变量");
    label("Needs", "需与");
    label("Excludes", "不可与");
  }

  // The parser's own notes on option counts are English; the help needs none.
  std::string make_description(const CLI::App* app) const override {
    std::string desc = app->get_description();
    return desc.empty() ? std::string() : desc + "\n";
  }

  std::string make_option_opts(const CLI::Option* opt) const override {
    if (!opt->get_option_text().empty()) return " " + opt->get_option_text();
    std::string out;
    if (opt->get_type_size() != 0) {
      std::string type = opt->get_type_name();
      if (!type.empty()) {
        auto colon = type.find(':');
        out += " " + chinese_type(type.substr(0, colon)) + (colon == std::string::npos ? "" : type.substr(colon));
      }
      if (!opt->get_default_str().empty()) out += "=" + opt->get_default_str();
      if (opt->get_required()) out += " " + get_label("REQUIRED");
    }
    auto names = [](const auto& options) {
      std::vector<std::string> list;
      for (const CLI::Option* o : options) list.push_back(o->get_name());
      return join(list, " ");
    };
    if (!opt->get_needs().empty()) out += "（需与 " + names(opt->get_needs()) + " 同用）";
    if (!opt->get_excludes().empty()) out += "（不可与 " + names(opt->get_excludes()) + " 同用）";
    return out;
  }
};

// Chinese labels, help and version on the command and every subcommand.
void localize(CLI::App& app, const std::shared_ptr<CLI::FormatterBase>& formatter, const std::string& version) {
  app.formatter(formatter);
  app.set_help_flag("-h,--help", HELP_TEXT);
  if (app.get_parent() == nullptr) app.set_version_flag("-V,--version", version, VERSION_TEXT);
  for (CLI::Option* opt : app.get_options())
    if (opt->get_group() == "Options") opt->group(OPTIONS_GROUP);
  for (CLI::App* sub : app.get_subcommands({})) {
    if (sub->get_group() == "Subcommands") sub->group(SUBCOMMANDS_GROUP);
    localize(*sub, formatter, version);
  }
}

// The option names of `app` and its subcommands, as typed.
void collect_names(const CLI::App& app, std::vector<NameCandidate>& out) {
  for (const CLI::Option* opt : app.get_options()) {
    for (const std::string& n : opt->get_lnames()) out.push_back({"--" + n, "--" + n});
    for (const std::string& n : opt->get_snames()) out.push_back({"-" + n, "-" + n});
  }
  for (const CLI::App* sub : app.get_subcommands({})) {
    out.push_back({sub->get_name(), sub->get_name()});
    collect_names(*sub, out);
  }
}

std::string subcommand_list(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::App* sub : app.get_subcommands({})) names.push_back(sub->get_name());
  return join(names, "、");
}

// "--days" is an option, "home" a positional argument.
std::string named(const std::string& name) { return (starts_with(name, "-") ? "选项 " : "参数 ") + name; }

// The parser's error in Chinese. The parser's texts are fixed by its version;
// a text not recognised here is passed on as it came.
std::string chinese_error(const CLI::App& app, const CLI::Error& e) {
  // By class: some errors carry the command's name in place of their own.
  auto is = [&e](auto* type) { return dynamic_cast<decltype(type)>(&e) != nullptr; };
  const std::string what = e.what();
  std::smatch m;
  if (is(static_cast<const CLI::ExtrasError*>(nullptr))) {
    auto colon = what.find(": ");
    // The parser lists them last first.
    std::vector<std::string> list = split(colon == std::string::npos ? what : what.substr(colon + 2), " ");
    std::reverse(list.begin(), list.end());
    const std::string args = join(list, " ");
    std::string text = "无法识别的参数：" + args;
    if (args.find(' ') == std::string::npos) {
      std::vector<NameCandidate> names;
      collect_names(app, names);
      std::vector<std::string> near = nearest_names(args, names, 3);
      if (!near.empty()) text += "（是否想输入 " + join(near, "、") + "？）";
    }
    return text;
  }
  if (is(static_cast<const CLI::RequiredError*>(nullptr))) {
    if (what == "A subcommand is required" || std::regex_search(what, std::regex("subcommand")))
      return "缺少子命令，可用：" + subcommand_list(app);
    static const std::regex required("^(.+) is required$");
    if (std::regex_match(what, m, required)) {
      const std::string name = m[1];
      std::string text = "缺少必需的" + named(name);
      const CLI::Option* opt = app.get_option_no_throw(name);
      if (opt && !opt->get_description().empty()) text += "（" + opt->get_description() + "）";
      return text;
    }
  }
  if (is(static_cast<const CLI::ConversionError*>(nullptr))) {
    static const std::regex convert("^Could not convert: (.+) = (.*)$");
    static const std::regex allowed("^The value (.*) is not an allowed value for (.+)$");
    static const std::regex flag("^(.+): too many inputs for a flag$");
    static const std::regex boolean("^(.+): Should be true/false or a number$");
    if (std::regex_match(what, m, convert)) return named(m[1]) + " 的值无法识别：" + m[2].str();
    if (std::regex_match(what, m, allowed)) return named(m[2]) + " 不接受值 " + m[1].str();
    if (std::regex_match(what, m, flag)) return "开关 " + m[1].str() + " 不带值";
    if (std::regex_match(what, m, boolean)) return "开关 " + m[1].str() + " 的值应为 true/false 或数字";
  }
  if (is(static_cast<const CLI::ValidationError*>(nullptr))) {
    auto colon = what.find(": ");
    if (colon != std::string::npos) return named(what.substr(0, colon)) + "：" + what.substr(colon + 2);
  }
  if (is(static_cast<const CLI::ArgumentMismatch*>(nullptr))) {
    static const std::regex option("(-{1,2}[A-Za-z0-9][A-Za-z0-9_-]*)");
    if (std::regex_search(what, m, option)) {
      if (what.find("missing") != std::string::npos || what.find("Expected") != std::string::npos)
        return named(m[1]) + " 缺少值";
      return named(m[1]) + " 的值个数不对";
    }
  }
  if (is(static_cast<const CLI::ExcludesError*>(nullptr))) {
    static const std::regex excludes("^(.+) excludes (.+)$");
    if (std::regex_match(what, m, excludes)) return named(m[1]) + " 不能与 " + m[2].str() + " 同用";
  }
  if (is(static_cast<const CLI::RequiresError*>(nullptr))) {
    static const std::regex requires_("^(.+) requires (.+)$");
    if (std::regex_match(what, m, requires_)) return named(m[1]) + " 须与 " + m[2].str() + " 同用";
  }
  return "命令行有误：" + what;
}

void print_usage_error(const CLI::App& app, const std::string& message) {
  // A subcommand is named after its command: "corvane-graph stats".
  std::string name = app.get_name();
  for (const CLI::App* up = app.get_parent(); up != nullptr; up = up->get_parent()) name = up->get_name() + " " + name;
  std::cerr << "错误：" << message << "\n";
  if (auto formatter = std::dynamic_pointer_cast<CLI::Formatter>(app.get_formatter()))
    std::cerr << formatter->make_usage(&app, name);
  std::cerr << "运行 " << name << " --help 查看全部选项。" << std::endl;
}

}  // namespace

std::optional<int> parse_command_line(CLI::App& app, int argc, char** argv) {
  if (app.get_name().empty() && argc > 0) app.name(std::filesystem::path(argv[0]).filename().string());
  localize(app, std::make_shared<ChineseFormatter>(), app.get_name() + " (" + TOOL_NAME + ") " + TOOL_VER);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help() << std::flush;
    return 0;
  } catch (const CLI::CallForAllHelp&) {
    std::cout << app.help("", CLI::AppFormatMode::All) << std::flush;
    return 0;
  } catch (const CLI::CallForVersion& e) {
    std::cout << e.what() << std::endl;
    return 0;
  } catch (const CLI::ParseError& e) {
    // The subcommand that was being read, for its own usage line.
    const CLI::App* where = &app;
    for (const CLI::App* sub : app.get_subcommands()) where = sub;
    print_usage_error(*where, chinese_error(*where, e));
    return 2;
  }
  return std::nullopt;
}

int usage_error(const CLI::App& app, const std::string& message) {
  print_usage_error(app, message);
  return 2;
}

CLI::Validator whole_in_range(long long lo, long long hi) {
  const std::string range = std::to_string(lo) + "–" + std::to_string(hi);
  return CLI::Validator(
      [lo, hi, range](std::string& input) -> std::string {
        std::optional<long long> v = parse_int(input);
        if (!v || *v < lo || *v > hi) return "应为 " + range + " 之间的整数，收到 " + input;
        return "";
      },
      range);
}

CLI::Validator one_of(std::vector<std::string> choices) {
  const std::string list = join(choices, "、");
  return CLI::Validator(
      [choices, list](std::string& input) -> std::string {
        for (const auto& c : choices)
          if (c == input) return "";
        return "应为 " + list + " 之一，收到 " + input;
      },
      "{" + join(choices, ",") + "}");
}

CLI::Validator real_day() {
  return CLI::Validator(
      [](std::string& input) -> std::string {
        return is_valid_day(input) ? "" : "应为真实存在的日期 YYYY-MM-DD，收到 " + input;
      },
      "");
}

CLI::Validator odds_value() {
  return CLI::Validator(
      [](std::string& input) -> std::string {
        std::optional<double> v = parse_number(input);
        // Decimal odds of 1 or less pay nothing back: not odds.
        if (!v || !(*v == 0 || *v > 1)) return "赔率应为大于 1 的有限数（0 表示不给），收到 " + input;
        return "";
      },
      "");
}

}  // namespace corvane
