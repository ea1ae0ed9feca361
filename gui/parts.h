// The part model: the records of the parts a script creates (a part is a word
// of kind part whose number indexes the list; number 0 is the main window,
// "母艦"), each driving its peer in the backend (a control, or a record of
// one). What each property means for each kind lives here, on top of the
// peer's aspects; the peer knows no kind rules.
//
// The model's files: parts.cpp (records, creation, placement, destruction,
// lookup), properties.cpp (the property table, reading and writing, the main
// value), part_events.cpp (binding handlers, delivering events),
// part_commands.cpp (the commands), menus.cpp (menu items and their parents),
// modal.cpp (forms closed and shown modally); part_kinds.* is the kind table.
#pragma once
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/backend.h"
#include "core/command.h"
#include "core/words.h"
#include "gui/part_kinds.h"

namespace pola {

class HostServices;

// A multi-line text (a memo's) as the lines its peer holds: a final line
// break opens an empty last line, so the text reads back as it was given.
PeerValue textLines(std::string_view text);

// What the model asks of the interpreter (the program around it provides it:
// the model never sees the interpreter itself).
class PartScript {
  public:
    virtual ~PartScript() = default;
    // The word a name stands for now (null: none).
    virtual THashNode* findWord(std::string_view name) = 0;
    // A new global word of kind part with the part's number.
    virtual THashNode* addPartWord(const std::string& name, int number) = 0;
    virtual void removeWord(std::string_view name) = 0;
    // The value of a text as the script would read it (a name, an expression).
    virtual std::string evaluate(std::string_view text) = 0;
    // A literal sequence joined, operators not computed.
    virtual std::string expandLiteral(std::string_view text) = 0;
    // Makes a variable (such as "そ") refer to a part word.
    virtual void pointAt(std::string_view variable, THashNode* part) = 0;
    virtual void setVariable(std::string_view name, std::string value) = 0;
    virtual std::string variable(std::string_view name) = 0;
    // The result of a read in それ, with its type mark.
    virtual void setResult(std::string value, std::string_view mark) = 0;
    // A warning in the error log (the run goes on).
    virtual void warning(std::string_view message) = 0;
    // Runs a handler: at once when nothing runs, else after the running statement.
    virtual void runEvent(const Pos& entry) = 0;
    // Runs a handler to its end now, from inside a statement (as a label
    // called from a calculation runs).
    virtual void runHandlerNow(const Pos& entry) = 0;
    virtual DrawingPlace& place() = 0;
    virtual HostServices& host() = 0;
    // Waits for events while waiting() holds, their handlers running to their
    // end as they come (a modal form's parts keep working); false when it
    // ended otherwise: the run was asked to stop, or no event source is left
    // that could ever end the wait.
    virtual bool waitWhile(const std::function<bool()>& /*waiting*/) { return false; }
    // Whether the run was asked to stop (no handler runs any more).
    virtual bool stopping() { return false; }
};

// A GUI part record.
struct TObjNode {
    std::string name;  // cleared when the part is destroyed
    // a handler given as code rather than as a label, by slot
    std::array<std::string, kEventSlots> codeTexts;
    int kind = 0;
    // where each slot's handler starts (a label's body, or its code text); none: no handler
    std::array<Pos, kEventSlots> entries;
    int number = 0;
    PartPeer* peer = nullptr;  // the control (owned below, but the main window's)
    std::string pocket;        // "ポケット"
    // what the recording properties stored last (one value per part)
    std::string recorded;
    int parent = 0;     // the part it stands on (0: the main window; -1: none)
    std::string popup;  // the pop-up menu part attached, by name
    std::unique_ptr<PartPeer> ownedPeer;
};

// The parts by number; a destroyed part leaves an empty place (numbers are
// never reused and never shift).
class TObjList {
  public:
    int add(std::unique_ptr<TObjNode> node);
    // The first part of that exact name, from number 0 upward.
    TObjNode* findByName(std::string_view name) const;
    int indexOf(std::string_view name) const;
    TObjNode* get(int index) const;
    std::unique_ptr<TObjNode> take(int index);
    void put(int index, std::unique_ptr<TObjNode> node);
    void clear() { items_.clear(); }
    size_t size() const { return items_.size(); }

  private:
    std::vector<std::unique_ptr<TObjNode>> items_;
};

// The parts of one program and what reading and writing them means.
class PartModel {
  public:
    PartModel(Backend& backend, PartScript& script);
    ~PartModel();
    TObjList& list() { return list_; }

    // ---- life
    // A new run: the list holds only the main window, number 0, "母艦".
    void start();
    // Creates a part (coordinates: "(X,Y)" as written; omitted: the drawing
    // position). Every message it raises ends with suffix.
    THashNode* create(const std::string& name, std::string_view coordinates, bool omitted,
                      const std::string& kind, std::string_view suffix = {});
    // A menu item or pop-up record made without a place (the menu commands'
    // way in); kind is 13 or 23.
    THashNode* createUnplaced(const std::string& name, int kind, std::string_view suffix = {});
    // "部品破壊" of the part a name stands for.
    void destroy(std::string_view written);
    void destroyAll();
    // "タブ削除": a tab page's page goes (index from 0; none: nothing), and
    // the parts standing on it are destroyed with it.
    void removePage(TObjNode& tabs, long long index);
    // Frees the retired peers once no event of theirs is being delivered.
    void collect();
    // The part of a name, by name ("注目", "部品検索"): as written, else evaluated.
    TObjNode* byName(std::string_view written);
    void focus(std::string_view written);

    // ---- lookup
    // The record of a part word (null when it has none).
    TObjNode* recordOf(const THashNode* part) const;
    // The record of a part named as the script wrote it, for reading or
    // writing ("部品…は、作成されていません。" when there is none); word, when
    // given, receives the part word.
    TObjNode* living(std::string_view written, bool reading, THashNode** word = nullptr);

    // ---- properties and the main value (properties.cpp)
    std::string value(const THashNode* part, std::string& mark);
    void setValue(THashNode* part, const std::string& value);
    std::string property(const THashNode* part, std::string_view name, std::string& mark);
    // raw: the value as written (evaluated as the property reads values).
    void setProperty(THashNode* part, std::string_view name, const std::string& raw);
    // A property used as a verb ("ボタン1の、クリックした時"): its value in それ.
    void readPropertyAsVerb(const std::string& owner, std::string_view name);
    // The property's number (-1: unknown), after the okurigana-insensitive normalisation.
    static int propertyNumber(std::string_view name);

    // ---- what the part commands change on trees (properties.cpp)
    // Paths added as "アイテム" adds them, without clearing.
    void addTreeItems(TObjNode& r, const std::string& lines);
    // A node opened, closed or deleted by its path (ExpandPath, CollapsePath,
    // DeletePath): a trailing "\" is ignored and a path not in the tree
    // changes nothing; an empty path opens every node or closes the top level.
    void treeNode(TObjNode& r, Act act, std::string path);

    // ---- menus (menus.cpp)
    // A menu item named name under parent: a menu item or a pop-up menu
    // (null: the main menu, and the item becomes the last top-level one). The
    // caption is the name without "メニュー" and without its parent's prefix
    // ("ファイル_開くメニュー" under "ファイルメニュー" shows "開く"); "-" makes a
    // separator named "split" + its number + "メニュー". Messages end with suffix.
    THashNode* makeMenuItem(TObjNode* parent, const std::string& name,
                            std::string_view suffix = {});
    // The parent "メニュー追加" names (by name; omitted: the last top-level item).
    TObjNode* menuParent(std::string_view written, bool omitted);
    // Items from lines of paths "A\B\C", each made when its name is not a word yet.
    void makeMenuPaths(const std::string& lines);

    // ---- forms as windows (modal.cpp)
    // "フォーム閉じる": the form leaves the screen and its close event follows.
    void closeForm(TObjNode& form);
    // A form was closed (by the script or by its close box): a modal form's
    // wait ends, any other runs its close handler.
    void formClosed(int number);
    // "ダイアログ表示": the form is shown above the others with the main window
    // disabled, and the script waits (events keep running) until it closes;
    // its close handler then runs, and the caller goes on.
    void showModal(TObjNode& form);

    // ---- events (part_events.cpp)
    // Binds a handler to a slot from the text as written.
    void bindEvent(TObjNode& r, int slot, const std::string& written);
    // What a peer reports: the event of a part.
    void deliver(int number, PartEvent& e);
    // Runs a slot's handler (now: to its end before the caller goes on, as
    // reading "イベント" does); nothing when it has none.
    void runSlot(int number, int slot, bool now = false);
    // Where a slot's handler starts, without running it (a debugger's view).
    Pos handlerOf(int number, int slot) const;
    // A peer's raise function for a part number.
    std::function<void(PartEvent&)> raiserFor(int number);

  private:
    Backend& backend_;
    PartScript& script_;
    TObjList list_;
    // destroyed parts whose peers are freed later, never inside their own event
    std::vector<std::unique_ptr<TObjNode>> retired_;
    int delivering_ = 0;  // events being delivered (peers are not freed meanwhile)
    bool collectPosted_ = false;
    int lastTopMenu_ = -1;  // the last top-level menu item made (-1: none yet)
    // separators made from path lines, by where they stand (a separator's
    // name is its number, so the same lines again find them here)
    std::map<std::string, int> pathSeparators_;
    // the forms shown by "ダイアログ表示", innermost last, and whether each closed
    struct ModalForm {
        int number;
        bool closed;
    };
    std::vector<ModalForm> modal_;
    std::shared_ptr<bool> alive_;  // (what posted work asks before it touches the model)
    void scheduleCollect();

    THashNode* finishCreation(std::unique_ptr<TObjNode> node, const std::string& name);
    void retire(int number);
    int gap();
    void centre(TObjNode& r);
    void moveDrawingPlace(TObjNode& r);
    void readCoordinates(std::string_view written, int& x, int& y);
    // (properties.cpp)
    std::string read(TObjNode& r, int prop, std::string& mark);
    void write(TObjNode& r, int prop, const std::string& value, bool evaluated);
    std::string itemsOnPart(const TObjNode& r);
    void moveOnto(TObjNode& r, const std::string& lines);
};

}  // namespace pola
