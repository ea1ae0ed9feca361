// The texts of the dialogs: choices split out of a script's text, answers read
// from a typed line, the forms a dialog fills in and the texts it gives back.
// Values are code page 932; nothing here sees the interpreter or a window.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/backend.h"

namespace pola {

// The items of a list: a full-width or plain bar, a CR, an LF or a CR LF
// separates them; a final break opens no further item.
std::vector<std::string> splitChoices(std::string_view text);
// The captions of a button choice: one per line of the trimmed text, at most
// kMostButtons (surplus lines are dropped from the end); none when empty.
constexpr size_t kMostButtons = 50;
std::vector<std::string> buttonChoices(std::string_view text);

// What a message window shows of a text: at most kLongestMessage bytes (cut
// at a whole character, then "..." added), tabs expanded with spaces to the
// next multiple of tabWidth columns counted in bytes from the line start (a
// width below 1 counts as 1, above 256 as 256), every line break (CR, LF, or
// either followed by the other) written as CR LF.
constexpr size_t kLongestMessage = 4095;
std::string shownMessage(std::string_view text, long long tabWidth);

// A message's CR LF lines as they fit a window: when the lines stand higher
// than maxHeight, the first maxHeight / lineHeight of them, each with its
// CR LF, and then "..."; otherwise the text as it is.
std::string fittedMessage(std::string_view text, int lineHeight, int maxHeight);

// A typed answer to a yes/no(/cancel) question: 1 yes, 0 no, 2 cancel, -1 none.
// Cancel answers are taken only when withCancel is set.
int readYesNo(std::string_view line, bool withCancel);
// The item a typed line picks: its number (from 1) or its exact text; -1 when
// it picks none.
int pickItem(std::string_view line, const std::vector<std::string>& items);

// A form of named values out of lines of key=value. A first line that begins
// with ";" names the two columns (";key title=value title"); a value beginning
// with "?(", "?f", "?c", "?s" or "?e" chooses the row's editor.
DialogForm parseForm(std::string_view text);
// The form's rows as key=value lines, each ended by CR LF.
std::string formText(const DialogForm& form);
// A typed line of key=value setting the value of the row of that key; false
// when no row has that key or the line holds no "=".
bool setFormValue(DialogForm& form, std::string_view line);

// The filter of a file dialog for a file type: a type holding "|" is a filter
// already; otherwise "TYPE 形式(*.TYPE)|*.TYPE|全て(*.*)|*.*" (a leading "." dropped).
std::string fileFilter(std::string_view type);
// The default extension a filter gives: its second field without a leading
// "*" and then a leading ".".
std::string defaultExtension(std::string_view filter);

// A font as a description: the name, then "|" and the styles (太字, 傾斜, 下線)
// when any is set, then "|" and the size when it is positive (with an empty
// style field when no style was written).
std::string describeFont(const FontChoice& font);
// A font read back from such a description (a plain name keeps the size given).
FontChoice readFont(std::string_view text, int size);

// A colour typed as a decimal number, "$" and hexadecimal digits (0xBBGGRR),
// or "#" and six hexadecimal digits (red, green, blue) as 0x00BBGGRR.
std::optional<long long> readColour(std::string_view text);

// A folder's name ending in one separator ("/" added when it ends in neither
// "/" nor a whole-character "\").
std::string withFolderEnd(std::string_view path);

// The dialogs' rectangle out of "(x,y)" or "(x1,y1,x2,y2)" (an empty text:
// all 0). Fails, with what went wrong in error, on more than four values or a
// value that is not a whole number.
bool readDialogRect(std::string_view text, DialogRect& rect, std::string& error);

}  // namespace pola
