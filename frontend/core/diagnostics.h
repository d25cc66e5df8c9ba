// Reading what the converter printed during one conversion: its lines, the one that says why
// a conversion failed ("error: <reason>") and those that say what looked damaged or unusual in a
// program that still converted ("warning: <condition>"), and their wording in the dialog's
// language.
//
// Text is UTF-8; a caller whose converter prints in another code page converts it first.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kolvar::core {

struct Diagnostics {
    std::vector<std::string> lines;     // every line printed, in order, without line ends
    std::optional<std::string> error;   // the reason of the first error line, without its prefix
    std::vector<std::string> warnings;  // the conditions of the warning lines, without prefix
};

// Splits `printed` into lines ("\n" or "\r\n"; a last line without a line end counts) and finds
// the error and the warning lines among them.
Diagnostics read_diagnostics(std::string_view printed);

// The wording of a reason or a warning condition as the converter words them in the dialog's
// language (its catalogue's Chinese or English text for the line), with the file names, numbers
// and operating-system texts it names filled in; in Chinese the operating-system texts are
// translated too where they are known. A text of no line of the catalogue is returned as it was
// written.
std::string translate(std::string_view reason);

// Why the conversion failed, for the operator: the translated error reason, else the last
// line printed (a converter that does not explain itself still says where it stopped), else
// nothing.
std::string failure_reason(const Diagnostics &diagnostics);

// All lines printed, joined by "\n", without blank lines at the start or the end: the text
// shown under a result box's details.
std::string details_text(const Diagnostics &diagnostics);

}  // namespace kolvar::core
