/*
 * Wraps the CLI11 parser for the programs' command lines, replacing its English labels, help
 * layout and error messages with Chinese ones. It also adds environment and exit-status sections
 * to the help footer and supplies value validators with Chinese messages. parse_command_line
 * localizes the whole command tree before parsing, then prints help or version itself. On a parse
 * error it picks the last parsed subcommand, translates the error and prints that subcommand's
 * usage. Help columns are measured in display columns rather than bytes, so Chinese text lines up.
 * An exit code comes back only when the program should stop at once.
 */
#include "app/command_line.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <regex>

#include "app/app_info.h"
#include "base/edit_distance.h"
#include "base/local_time.h"
#include "base/numbers.h"
#include "base/text.h"

namespace corvane {

namespace {

const char* const HELP_FLAG_TEXT = "显示本帮助并退出";
const char* const VERSION_TEXT = "显示版本并退出";
const char* const OPTIONS_GROUP = "选项";
const char* const SUBCOMMANDS_GROUP = "子命令";

// Type names as the parser writes them, in Chinese.
std::string chinese_type(const std::string& type) {
  // A type name not in the table passes through unchanged.
  static const std::map<std::string, std::string> names = {{"TEXT", "文本"},  {"INT", "整数"},    {"UINT", "非负整数"},
                                                           {"FLOAT", "数值"}, {"NUMBER", "数值"}, {"BOOLEAN", "是/否"},
                                                           {"FILE", "文件"},  {"DIR", "文件夹"},  {"PATH", "路径"}};
  auto it = names.find(type);
  return it == names.end() ? type : it->second;
}

// Where the second column of every help table starts.
constexpr size_t HELP_COLUMN = 30;

// One help row: `name` indented by two, `text` from the column on (the next line
// when the name reaches it; every line of a several-line text indented alike).
std::string help_row(const std::string& name, const std::string& text) {
  std::string out = "  " + name;
  // Display width, not byte count: "  --days" is 8 columns and gets 22 spaces of padding. A name
  // of 30 columns or more pushes the text to a fresh line padded by the full 30.
  size_t used = display_width(out);
  if (!text.empty()) {
    if (used >= HELP_COLUMN) {
      out += "\n";
      used = 0;
    }
    out += std::string(HELP_COLUMN - used, ' ');
    for (char c : text) {
      out += c;
      // Every line break in the text is followed by 30 spaces, so continuation lines start in the
      // same column as the first.
      if (c == '\n') out += std::string(HELP_COLUMN, ' ');
    }
  }
  return out + "\n";
}

// What each environment variable does, one line each.
const std::map<std::string, std::string>& environment_meanings() {
  // Keys must match the names callers put in HelpSections.environment. A name not found here still
  // gets a row, just with no text.
  static const std::map<std::string, std::string> meanings = {
      {"CORVANE_ROOT", "程序目录（数据、存档、日志）；缺省为程序所在目录，安装后为 $XDG_DATA_HOME/corvane"},
      {"XDG_DATA_HOME", "安装后程序目录的上级（缺省 ~/.local/share）"},
      {"CORVANE_RESOURCES", "随程序发布的只读文件目录（缺省：安装后为 <前缀>/share/corvane）"},
      {"CORVANE_API_HOST", "竞彩官方接口地址 scheme://host[:port]（在售与赛果）"},
      {"CORVANE_SITE_HOST", "竞彩官网地址 scheme://host[:port]（Referer 与浏览器备用页面）"},
      {"CORVANE_LAMBDA_MODEL", "λ 模型 recipe 或 dc（命令行选项优先）"},
      {"CORVANE_GRAPH_LOCK_WAIT", "写图库时等另一个写入程序的秒数（缺省 60）"},
      {"CORVANE_RESULTS_PACE", "非官方主机时赛果请求间隔的倍数 0～1（缺省 1）"},
  };
  return meanings;
}

class ChineseFormatter : public CLI::Formatter {
 public:
  ChineseFormatter() {
    // The overridden make_option and make_subcommand pad through help_row with the same
    // HELP_COLUMN, so both stay aligned.
    column_width(HELP_COLUMN);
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
    // Non-empty descriptions end with one newline; an empty one adds nothing, so no blank line
    // appears.
    return desc.empty() ? std::string() : desc + "\n";
  }

  // Columns by display width: the parser pads by bytes, three to a Chinese character.
  std::string make_option(const CLI::Option* opt, bool is_positional) const override {
    // Name and value text are joined first, so help_row measures and pads the pair as a whole.
    return help_row(make_option_name(opt, is_positional) + make_option_opts(opt), make_option_desc(opt));
  }
  std::string make_subcommand(const CLI::App* sub) const override {
    return help_row(sub->get_display_name(true), sub->get_description());
  }

  std::string make_option_opts(const CLI::Option* opt) const override {
    // An option text set on the option replaces the whole computed part, including type, default,
    // required mark and the needs and excludes notes.
    if (!opt->get_option_text().empty()) return " " + opt->get_option_text();
    std::string out;
    // Type, default and required mark appear only for options that take values. A flag with type
    // size 0 shows only its needs and excludes notes.
    if (opt->get_type_size() != 0) {
      std::string type = opt->get_type_name();
      if (!type.empty()) {
        auto colon = type.find(':');
        // Only the part before the first colon is translated. For example, a type written
        // TEXT:FILE becomes 文本:FILE.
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
  // One formatter instance is shared down the whole tree. Every level gets the Chinese help flag,
  // but only the root gets the version flag.
  app.formatter(formatter);
  app.set_help_flag("-h,--help", HELP_FLAG_TEXT);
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
    // Each long and short name becomes a candidate spelled exactly as typed, dashes included, so
    // suggestions can be printed as they stand.
    for (const std::string& n : opt->get_lnames()) out.push_back({"--" + n, "--" + n});
    for (const std::string& n : opt->get_snames()) out.push_back({"-" + n, "-" + n});
  }
  for (const CLI::App* sub : app.get_subcommands({})) {
    // Subcommand names are added without dashes, and their own options are gathered by recursion.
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
  // The text after the first ": " lists the unrecognised arguments; reversing restores the order
  // they were typed.
  if (is(static_cast<const CLI::ExtrasError*>(nullptr))) {
    auto colon = what.find(": ");
    // The parser lists them last first.
    std::vector<std::string> list = split(colon == std::string::npos ? what : what.substr(colon + 2), " ");
    std::reverse(list.begin(), list.end());
    const std::string args = join(list, " ");
    std::string text = "无法识别的参数：" + args;
    // Suggestions are sought only when a single argument was unrecognised, giving up to 3 of the
    // nearest option and subcommand names under this command.
    if (args.find(' ') == std::string::npos) {
      std::vector<NameCandidate> names;
      collect_names(app, names);
      std::vector<std::string> near = nearest_names(args, names, 3);
      if (!near.empty()) text += "（是否想输入 " + join(near, "、") + "？）";
    }
    return text;
  }
  if (is(static_cast<const CLI::RequiredError*>(nullptr))) {
    // Any required error whose text mentions "subcommand" is read as a missing subcommand and
    // answered with the list of available ones.
    if (what == "A subcommand is required" || std::regex_search(what, std::regex("subcommand")))
      return "缺少子命令，可用：" + subcommand_list(app);
    static const std::regex required("^(.+) is required$");
    if (std::regex_match(what, m, required)) {
      const std::string name = m[1];
      std::string text = "缺少必需的" + named(name);
      const CLI::Option* opt = app.get_option_no_throw(name);
      // The option's own description is added when it has one, so the user sees what the missing
      // value is for.
      if (opt && !opt->get_description().empty()) text += "（" + opt->get_description() + "）";
      return text;
    }
  }
  if (is(static_cast<const CLI::ConversionError*>(nullptr))) {
    static const std::regex convert("^Could not convert: (.+) = (.*)$");
    static const std::regex allowed("^The value (.*) is not an allowed value for (.+)$");
    static const std::regex flag("^(.+): too many inputs for a flag$");
    static const std::regex boolean("^(.+): Should be true/false or a number$");
    // Each pattern must match the whole message. A message matching none falls through to the
    // generic text at the end.
    if (std::regex_match(what, m, convert)) return named(m[1]) + " 的值无法识别：" + m[2].str();
    if (std::regex_match(what, m, allowed)) return named(m[2]) + " 不接受值 " + m[1].str();
    if (std::regex_match(what, m, flag)) return "开关 " + m[1].str() + " 不带值";
    if (std::regex_match(what, m, boolean)) return "开关 " + m[1].str() + " 的值应为 true/false 或数字";
  }
  if (is(static_cast<const CLI::ValidationError*>(nullptr))) {
    auto colon = what.find(": ");
    // Splits "name: message" at the first ": ". The message part is usually the Chinese text
    // returned by the validators below, so it is kept as it came.
    if (colon != std::string::npos) return named(what.substr(0, colon)) + "：" + what.substr(colon + 2);
  }
  if (is(static_cast<const CLI::ArgumentMismatch*>(nullptr))) {
    // The first dash-led token in the message is taken as the option's name. "missing" or
    // "Expected" in the text means no value was given; anything else means a wrong count.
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
    static const std::regex requires_re("^(.+) requires (.+)$");
    if (std::regex_match(what, m, requires_re)) return named(m[1]) + " 须与 " + m[2].str() + " 同用";
  }
  // Anything not recognised above keeps the parser's text after a Chinese prefix.
  return "命令行有误：" + what;
}

void print_usage_error(const CLI::App& app, const std::string& message) {
  // A subcommand is named after its command: "corvane-graph stats".
  std::string name = app.get_name();
  for (const CLI::App* up = app.get_parent(); up != nullptr; up = up->get_parent()) name = up->get_name() + " " + name;
  std::cerr << "错误：" << message << "\n";
  // The usage line is printed only when the formatter is a CLI::Formatter; the --help pointer is
  // printed either way.
  if (auto formatter = std::dynamic_pointer_cast<CLI::Formatter>(app.get_formatter()))
    std::cerr << formatter->make_usage(&app, name);
  std::cerr << "运行 " << name << " --help 查看全部选项。" << std::endl;
}

}  // namespace

size_t display_width(std::string_view text) {
  size_t width = 0;
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    // UTF-8 length from the lead byte: below 0x80 is one byte, 110xxxxx two, 1110xxxx three,
    // 11110xxx four. Any other byte, including a stray continuation byte, counts alone as one
    // column.
    const size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
    // Keeps the lead byte's payload bits; for a two-byte sequence the mask is 0x7F >> 2 = 0x1F.
    char32_t cp = len == 1 ? b : b & (0x7F >> len);
    // A sequence cut short at the end of the text is decoded from the bytes present, and i still
    // moves past the end, ending the loop.
    for (size_t k = 1; k < len && i + k < text.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += len;
    // East Asian Wide and Fullwidth blocks.
    const bool wide =
        (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0x303E) || (cp >= 0x3041 && cp <= 0x33FF) ||
        (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xA000 && cp <= 0xA4CF) ||
        (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) ||
        (cp >= 0xFF00 && cp <= 0xFF60) || (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1F64F) ||
        (cp >= 0x1F900 && cp <= 0x1F9FF) || (cp >= 0x20000 && cp <= 0x3FFFD);
    // For example, "主队" is two three-byte characters in wide blocks, giving width 4, while "ab"
    // gives 2.
    width += wide ? 2 : 1;
  }
  return width;
}

void add_help_sections(CLI::App& app, const HelpSections& sections) {
  std::string text;
  // The environment heading appears only when the caller names variables for this command.
  if (!sections.environment.empty()) {
    text += "环境变量:\n";
    for (const std::string& name : sections.environment) {
      auto it = environment_meanings().find(name);
      text += help_row(name, it == environment_meanings().end() ? std::string() : it->second);
    }
    text += "\n";
  }
  text += "退出状态:\n";
  text += help_row("0", "成功");
  text += help_row("1", "未能完成（原因写在标准错误）");
  text += help_row("2", "用法错误（选项或参数不对）");
  text += help_row("130", "被 Ctrl-C 中断（文件不会只写一半）");
  if (!sections.example.empty()) {
    text += "\n示例:\n  " + sections.example + "\n";
    if (!sections.example_note.empty()) text += "      " + sections.example_note + "\n";
  }
  // Drops the final newline so the footer ends on its last line of text.
  if (text.ends_with('\n')) text.pop_back();
  app.footer(text);
}

std::optional<int> parse_command_line(CLI::App& app, int argc, char** argv) {
  // An unnamed app takes the file name of argv[0], so the version and usage lines show the command
  // as it was run.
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
    // get_subcommands() gives the subcommands that were parsed. The last one is taken as where the
    // error arose, so its usage line is the one printed.
    for (const CLI::App* sub : app.get_subcommands()) where = sub;
    print_usage_error(*where, chinese_error(*where, e));
    return 2;
  }
  return std::nullopt;
}

int usage_error(const CLI::App& app, const std::string& message) {
  // Returns 2, the same usage-error status parse_command_line gives for parse errors.
  print_usage_error(app, message);
  return 2;
}

CLI::Validator whole_in_range(long long lo, long long hi) {
  // The range text doubles as the validator's description in help, e.g. "1–365".
  const std::string range = std::to_string(lo) + "–" + std::to_string(hi);
  return CLI::Validator(
      [lo, hi, range](std::string& input) -> std::string {
        std::optional<long long> v = parse_int(input);
        // Both ends are included: with 1–365, "0" and "366" are refused and "365" passes.
        if (!v || *v < lo || *v > hi) return "应为 " + range + " 之间的整数，收到 " + input;
        // An empty string is the parser's sign that the value is accepted.
        return "";
      },
      range);
}

CLI::Validator one_of(std::vector<std::string> choices) {
  const std::string list = join(choices, "、");
  // Help shows the choices in braces with commas, such as {recipe,dc], while the error message
  // lists them joined by 、.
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
