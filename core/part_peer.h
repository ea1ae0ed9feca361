// The window system's side of one part: its control, or a record of one.
//
// The part model (gui/) knows what each property means for each kind of part
// (a list's "テキスト" is its selected item, a bar clamps its "値", a grid's
// value is CSV). A peer knows none of that: it keeps and shows control-level
// aspects (its items, its selection, its position on a scale) and tells what
// the user changed. The console's peers are records of their aspects; the
// window backend's peers are controls, and a record for any aspect their
// control has no use for.
//
// Texts are CP932 like every value; lines are separate strings (no CR LF).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pola {

// The part kinds by number (the number is what the part record and "種類" use).
enum PartKind : int {
    pkButton, pkEdit, pkImage, pkBar, pkCombo, pkList, pkMemo, pkForm, pkGrid,
    pkLabel, pkCheck, pkTrack, pkAnime, pkMenu, pkBrowser, pkPanel, pkSourceEditor,
    pkRadio, pkScrollBox, pkTabPage, pkTree, pkRichEdit, pkSplitter, pkPopup,
    kPartKinds
};

// What a control has. Numbers travel in PeerValue::number, texts in text,
// lists in lines, a grid's cells in cells, a picture in picture.
enum class Aspect : uint8_t {
    // where it stands (pixels in its parent's client area) and how big it is
    Left, Top, Width, Height,
    ClientWidth, ClientHeight,  // the inside (a form's client area)
    Visible, Enabled,
    Text,            // caption, or an edit's whole text (lines: a memo's)
    Items,           // lines: a list's, combo's or radio group's items
    Selected,        // a list's, combo's or radio group's selected index (-1: none)
    SelectedItems,   // lines of numbers: a multiple-selection list's selected indexes
    Checked,         // a check box's or menu item's check (0 or 1)
    Minimum, Maximum, Position,  // a bar's or track's scale and where it stands
    Vertical,        // a bar's direction (0 or 1)
    Background,      // 0x00BBGGRR
    FontName, FontSize, FontColour,
    FontStyle,       // bits: 1 bold, 2 italic, 4 underline, 8 strike-out
    Transparent, Stretch,
    Editable,        // 0: read-only (combo: a fixed list; grid: cell editing on)
    MultiSelect, Sorted, Wrap,
    ScrollBars,      // bits: 1 vertical, 2 horizontal
    BorderStyle,     // 0 none, 1 single, 2 sizeable (forms), panel: outer bevel
    SelectionStart, SelectionLength,
    SelectedText,    // reading: the selection; writing: replaces it
    CaretLine, CaretColumn,
    Url,             // a browser's page (writing navigates)
    Title,           // a browser's page title; a form's caption is its Text
    Html,            // a browser's document, shown as it is
    Pages,           // lines: a tab page's page captions
    ActivePage,
    Cells,           // a grid's rows of cells
    CurrentRow, CurrentColumn,
    TreePaths,       // lines: every node's path ("\" between texts), in order
    TreeSelection,   // the selected node's absolute index (-1: none)
    Hint,
    Layout,          // 0 none, 1 top, 2 bottom, 3 left, 4 right, 5 fill
    InputMode,       // the input method: 0 off, 1 on, 2 hiragana, 3 katakana, 4 half-width
    Shortcut,        // a menu item's key combination as written
    AcceptDrops,     // 0 or 1: dropped files raise the drop event
    Interval, Repeat, ButtonMode, Sound,  // an animation's
    Picture,         // picture: what an image (a form's inner image, a button) shows
    Frames,          // an animation's pictures, in order (PeerValue::frames)
    Handle,          // the window-system handle as a number (0: none)
    // ---- windows: forms and the main window
    WindowState,     // 0 normal, 1 minimised, 2 maximised
    StayOnTop,       // 0 or 1
    // ---- part commands
    TabPosition,     // 0 top, 1 bottom, 2 left, 3 right
    RowSelect,       // a grid's whole-row selection (0 or 1)
    ExpandedPaths,   // lines: a tree's open nodes, by path
    TabWidth,        // a source editor's tab stops, in characters
    LineNumbers,     // a source editor's line-number margin (0 or 1)
    // ---- where a part stands
    OnPage,          // (read only) the page of the tab page the part stands on, from 0 (-1: none)
    CellRows,        // (read only) a grid's rows, the heading row with them (Cells not copied)
};

// What a control does once, as opposed to what it holds. Each returns what
// the act gives (nothing for most); a control that cannot do an act ignores it.
enum class Act : uint8_t {
    // ---- windows: forms, the main window and placement
    ToFront, ToBack,   // among its siblings (a form: above or below other windows)
    CentreOnScreen,    // a form or the main window
    RoundCorners,      // number: the corner ellipses' width and height (0: square again)
    Close,             // a form is asked to close (its close event is raised)
    FullScreen,        // number 1: the whole screen, no border; 0: back
    // ---- part commands
    // An edit's, memo's, rich edit's or source editor's: nothing given. Copy
    // and Cut give number 1 and the selected text when the caller is to put
    // it on the clipboard (a control that copies by itself gives nothing);
    // Paste takes text: the clipboard's, for a peer without one of its own.
    Undo, Cut, Copy, Paste, SelectAll,
    BrowserBack, BrowserForward,  // nothing given, nothing given back; failures ignored
    ReadHtml,          // gives number 1 and the shown document's body (its inner HTML) as text
    WriteHtml,         // text: written into the shown document
    AddPage,           // text: a tab page's new page caption; gives number 1 when done
    RemovePage,        // number: the page's index from 0; gives number 1 when done
    // lines: every path the tree is to have, in order (the old ones among
    // them): the nodes missing are added, the others keep their state
    AddTreePaths,
    // text: a tree node's path, known to be in the tree; empty: Expand opens
    // every node, Collapse closes the top-level ones (their children keep
    // their state). Expand and Collapse act on the node and all below it.
    ExpandPath, CollapsePath, DeletePath,
    // a rich edit's selection takes lines {font name, points, colour 0x00BBGGRR,
    // style bits 1 bold, 2 italic, 4 underline, 8 strike-out}
    ApplyTextStyle,
    // gives a rich edit's text as cells {text, font name, points, colour,
    // style bits} per run of one style (line breaks as CR LF inside the
    // texts); nothing: the caller takes the plain text in the part's font
    StyledRuns,
    EditorSettings,    // a source editor opens its settings window (nothing given)
    // text: a caption; gives its width in pixels in the part's own font as
    // the number (0: the peer cannot measure; a record counts 8 a byte)
    MeasureText,
};

// A picture as a peer shows it: rows of 4-byte pixels B, G, R, unused. The
// pixels stay the caller's: they live until Picture (or Frames) is set again
// or the part is retired, and the peer paints from them whenever it paints.
// Setting the same view again says the pixels changed (the peer repaints
// when it next can, so a thousand small drawings cost one paint).
struct PixelView {
    int width = 0, height = 0;
    int stride = 0;  // bytes from one row to the next
    const uint8_t* pixels = nullptr;
};

struct PeerValue {
    long long number = 0;
    std::string text;
    std::vector<std::string> lines;
    std::vector<std::vector<std::string>> cells;
    PixelView picture;
    std::vector<PixelView> frames;

    static PeerValue of(long long n) {
        PeerValue v;
        v.number = n;
        return v;
    }
    static PeerValue ofText(std::string t) {
        PeerValue v;
        v.text = std::move(t);
        return v;
    }
    static PeerValue ofLines(std::vector<std::string> l) {
        PeerValue v;
        v.lines = std::move(l);
        return v;
    }
};

class PartPeer;

// A user's act on a part, reported on the interpreter's thread.
struct PartEvent {
    int slot = 0;  // 1 click, 2 double click, 3 mouse down, 4 mouse up, 5 key down,
                   // 6 key up, 7 change, 8 mouse move, 9 files dropped, 10 closed,
                   // 11 a new browser window asked for
    int x = 0, y = 0;  // the pointer in the part's own coordinates
    // what is held down (and 64: the click is a double click)
    enum : unsigned { Shift = 1, Alt = 2, Ctrl = 4, Left = 8, Right = 16, Middle = 32, Double = 64 };
    unsigned state = 0;
    int key = 0;                     // the key's virtual-key code (the Windows numbering)
    std::vector<std::string> files;  // dropped files, full paths
    std::string url;                 // a browser's target
    bool cancel = false;             // set by the handler's side: the browser does not go
    // a new browser window: the browser part's peer that takes it (null: the
    // platform's own way), set by the handler's side
    PartPeer* into = nullptr;
};

// What a peer reports (as a PartEvent's slot) when the user asks for its
// context menu (a right click): the handler's side attaches the part's pop-up
// menu to it (attachPopup; null: none) before the report returns, and the
// peer then shows what is attached, or its own menu when nothing is.
constexpr int kContextMenuAsked = 12;

class PartPeer {
  public:
    virtual ~PartPeer() = default;
    // (the value is taken: a large one, a grid's cells, is moved in rather than copied)
    virtual void set(Aspect aspect, PeerValue value) = 0;
    // What the control holds now (the user may have changed it).
    virtual PeerValue get(Aspect aspect) const = 0;
    // Gives the keyboard focus; false when the control cannot take it.
    virtual bool focus() { return false; }
    // Moves the control onto another part (null: the main window); a form,
    // a panel, a scroll box and the active page of a tab page hold others.
    virtual void setParent(PartPeer* /*parent*/) {}
    // The part is destroyed: the control is cleared and hidden at once; the
    // peer itself is freed later, never while its own event is delivered.
    virtual void retire() {}
    // Does an act once (see Act); what it gives, or an empty value.
    virtual PeerValue act(Act /*what*/, const PeerValue& /*arg*/) { return {}; }
    // The pop-up menu the control shows on a right click (null: none).
    virtual void attachPopup(PartPeer* /*popup*/) {}
};

class PartPeers {
  public:
    virtual ~PartPeers() = default;
    // A peer for a new part of a kind on parent (null: the main window; a
    // form and a pop-up menu have none); raise reports the part's user
    // events on the interpreter's thread.
    virtual std::unique_ptr<PartPeer> create(int kind, std::string_view name, PartPeer* parent,
                                             std::function<void(PartEvent&)> raise) = 0;
    // The main window as a part (number 0, a form): its caption, size and
    // colour, and its events (the background's clicks and mouse, resizes).
    virtual PartPeer& mainWindow() = 0;
    // Where the main window's own events (its background's clicks and mouse,
    // its resizes) are reported, as create's raise reports a part's.
    virtual void setMainWindowEvents(std::function<void(PartEvent&)> /*raise*/) {}
};

}  // namespace pola
