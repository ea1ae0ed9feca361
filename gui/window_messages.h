// The window messages a script may send to its own parts, emulated: there is
// no message queue behind a part here, so the messages scripts use on edits,
// lists and combos are done on the part's state, and every other message
// gives 0 as an unhandled message does.
//
//   number  message           what it does                           gives
//   12      WM_SETTEXT        text := lParam's text                  1 (0: lParam a number)
//   13      WM_GETTEXT        lParam's variable := the text, at most the bytes copied
//                             wParam - 1 bytes (whole characters)
//   14      WM_GETTEXTLENGTH                                         the text's bytes
//   16      WM_CLOSE          a form closes (other parts: nothing)   0
//   176     EM_GETSEL         lParam's variable := the end           start + end * 65536
//   177     EM_SETSEL         selects wParam .. lParam (start -1:    1
//                             none; end -1: to the end)
//   194     EM_REPLACESEL     the selection := lParam's text         0
//   390     LB_SETCURSEL      a list's cursor := wParam (-1: none)   the index, or -1
//   392     LB_GETCURSEL                                             the index, or -1
//   395     LB_GETCOUNT                                              the items
//   326     CB_GETCOUNT, 327 CB_GETCURSEL, 334 CB_SETCURSEL: the same for a combo
//
// Selection positions count characters; lengths of text count bytes of the
// text as the script holds it. A message meant for another kind of part
// (LB_ to an edit) gives 0. Nothing here sees a part or the interpreter:
// the caller gives the part as a MessageTarget.
#pragma once
#include <string>
#include <string_view>

namespace pola::winmsg {

enum : long long {
    kSetText = 12,
    kGetText = 13,
    kGetTextLength = 14,
    kClose = 16,
    kGetSel = 176,
    kSetSel = 177,
    kReplaceSel = 194,
    kComboGetCount = 326,
    kComboGetCursor = 327,
    kComboSetCursor = 334,
    kListSetCursor = 390,
    kListGetCursor = 392,
    kListGetCount = 395,
};

// A message as a script writes it: "number,wParam,lParam".
struct MessageText {
    long long message = 0, wParam = 0, lParam = 0;
    // lParam names a variable (its value is the text passed; a message that
    // gives back text writes it there); empty: lParam is the number
    std::string variable;
};

// Reads a message text: full-width characters become half-width, the text
// is split at ","; the number, wParam and lParam are whole numbers (decimal,
// or hexadecimal after "$"), 0 when missing or not numbers. An lParam that,
// trimmed, begins with "$", a digit or a sign and a digit is a number; any
// other lParam that is not empty names a variable.
MessageText parseMessageText(std::string_view text);

// The part a message goes to.
class MessageTarget {
  public:
    // (Caption: a part whose only text is its caption, a button's or a label's)
    enum class Family { Other, Edit, List, Combo, Form, Caption };
    virtual ~MessageTarget() = default;
    virtual Family family() const = 0;
    virtual std::string text() = 0;
    virtual void setText(const std::string& text) = 0;
    // (an edit's or combo's: characters)
    virtual void selection(long long& start, long long& length) = 0;
    virtual void select(long long start, long long length) = 0;
    virtual void replaceSelection(const std::string& text) = 0;
    // (a list's or combo's)
    virtual long long itemCount() = 0;
    virtual long long cursor() = 0;
    virtual void setCursor(long long index) = 0;
    virtual void close() = 0;
};

// Does a message to a target. lParamText is the value of the variable
// lParam names (unused otherwise); when the message gives text back it is
// put there and wrote becomes true.
long long send(const MessageText& m, MessageTarget& target, std::string& lParamText, bool& wrote);

// At most limit bytes of text, never half a double-byte character.
std::string clipped(std::string_view text, long long limit);

}  // namespace pola::winmsg
