#pragma once
// The user guide, the full risk statement and the about text that the window's
// "使用说明" and "作者与版权" dialogs show. Plain text, no toolkit.

#include <string>

namespace corvane {

// The full risk and responsibility statement; ends with a line break, so that
// HELP_TEXT leaves one empty line between it and the guide.
const std::string& RISK_FULL();
// The user guide: ten sections, each under a banner of em dashes.
const std::string& HELP_GUIDE();
// RISK_FULL + "\n" + HELP_GUIDE + "\n": the body of the help dialog.
const std::string& HELP_TEXT();
// The about text, twelve lines, no final line break.
const std::string& ABOUT_TEXT();

}  // namespace corvane
