#pragma once
// The user guide, the full risk statement and the about text that the window's
// "使用说明" and "作者与版权" dialogs show. Plain text, no toolkit.

#include <string>

namespace corvane {

// The full risk and responsibility statement; ends with a line break, so that
// help_text() leaves one empty line between it and the guide.
const std::string& risk_full();
// The user guide: ten sections, each under a banner of em dashes.
const std::string& help_guide();
// risk_full() + "\n" + help_guide() + "\n": the body of the help dialog.
const std::string& help_text();
// The about text, twelve lines, no final line break.
const std::string& about_text();

}  // namespace corvane
