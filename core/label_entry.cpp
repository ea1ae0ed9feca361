// A label's opening: the declarations of its locals and the reads of its
// arguments that begin its body ("名前を、ローカル変数", "名前に、1番目の、引数得る"),
// read once and done in one go at each call, as their statements would do
// them one by one. Nothing they do can fail or be seen before the statement
// after them, which is where the run goes on.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/exec_reading.h"
#include "core/interp.h"
#include "core/plans.h"
#include "core/sjis.h"

namespace pola {

struct LabelEntry {
    PlanPlace place;              // the body's text and end
    const char* start = nullptr;  // where the body begins
    struct Item {
        TSymbol* sym = nullptr;  // the local's name
        std::string name;
        int local = -1;     // a read: the item that declared the local it fills
        size_t count = 0;   // … and the argument's count (from 1)
        bool read = false;  // (otherwise a declaration)
    };
    std::vector<Item> items;
    const char* after = nullptr;  // where the run goes on
    int line = -1;                // the line the last line break crossed began (-1: none)
    // the commands the statements name, as they were when read
    TSymbol* declareVerb = nullptr;
    TSymbol* readVerb = nullptr;
    THashNode* declareCommand = nullptr;
    THashNode* readCommand = nullptr;
};

namespace {

constexpr size_t kMostItems = 32;

// The opening statement on one line, or false when the line is anything else
// (the opening ends before it).
bool readItem(Interp& in, const LabelEntry& entry, std::string_view line, LabelEntry::Item& out) {
    std::string_view name;
    if (argumentRead(line, name, out.count))
        out.read = true;
    else if (!localDeclaration(line, name))
        return false;
    if (out.read ? !plainName(name) : !declaresLocal(in, name)) return false;
    // (a local named as one of the commands would hide it from the lines after)
    const std::string normal = normalise(name);
    if (normal == normalise(entry.declareVerb->name) || normal == normalise(entry.readVerb->name))
        return false;
    int declared = -1;
    for (size_t i = 0; i < entry.items.size(); ++i) {
        const LabelEntry::Item& it = entry.items[i];
        if (it.read) continue;
        if (it.name == name) declared = static_cast<int>(i);
        // (two names of one word, written differently, are left to the statements)
        else if (normalise(it.name) == normal)
            return false;
    }
    // a declaration of a new name, or a read into a local declared here
    if (out.read ? declared < 0 : declared >= 0) return false;
    out.local = declared;
    out.name.assign(name);
    out.sym = in.words.symbol(name);
    return true;
}

void readEntry(Interp& in, LabelEntry& entry) {
    Cur c{entry.start, in.current.end()};
    int line = -1;
    while (entry.items.size() < kMostItems) {
        // blank lines before the statement are crossed as their steps would cross them
        Cur probe = c;
        int probeLine = line;
        skipSpacing(probe);
        while (!probe.end() && (probe.peek() == '\r' || probe.peek() == '\n')) {
            if (int l = crossLineBreak(probe); l >= 0) probeLine = l;
            skipSpacing(probe);
        }
        const char* s = probe.at;
        while (!probe.end() && probe.peek() != '\r' && probe.peek() != '\n') ++probe.at;
        if (probe.end()) break;  // (a statement that ends the text is left to the general run)
        LabelEntry::Item item;
        if (!readItem(in, entry,
                      trimBlanksView(std::string_view(s, static_cast<size_t>(probe.at - s))), item))
            break;
        // the sentence is dispatched at its line break, and crosses it
        if (int l = crossLineBreak(probe); l >= 0) probeLine = l;
        entry.items.push_back(std::move(item));
        c = probe;
        line = probeLine;
    }
    entry.after = c.at;
    entry.line = line;
}

}  // namespace

void Plans::enterLabel(THashNode* label) {
    Interp& in = in_;
    // (what the run loop checks before the first statement: it runs them)
    if (!in.fastPaths || in.stepMode || in.stopRequested || !in.args.empty() ||
        in.nestedLoops_ >= 2000 || in.control.depth() > 65535 || in.current.none() ||
        in.current.at != label->labelPos().at || !in.isProgramText(in.current.text))
        return;
    LabelSlot& slot = labelSlots_[slotOf(reinterpret_cast<const char*>(label))];
    LabelEntry* e = slot.label == label ? slot.entry : nullptr;
    if (!e || e->start != in.current.at || !e->place.holds(in.current)) {
        std::shared_ptr<LabelEntry>& kept = labelEntries_[label];
        if (!kept || kept->start != in.current.at || !kept->place.holds(in.current)) {
            if (labelEntries_.size() > 10000) {
                clearLabelEntries();
                return;
            }
            kept = std::make_shared<LabelEntry>();
            kept->place = PlanPlace::of(in.current);
            kept->start = in.current.at;
            kept->declareVerb = in.words.symbol("ローカル変数");
            kept->readVerb = in.words.symbol("引数得る");
            kept->declareCommand = in.words.find(kept->declareVerb, true);
            kept->readCommand = in.words.find(kept->readVerb, true);
            if (kept->declareCommand && kept->declareCommand->kind == kCommand &&
                kept->readCommand && kept->readCommand->kind == kCommand)
                readEntry(in, *kept);
        }
        e = kept.get();
        slot = LabelSlot{label, e};
    }
    if (e->items.empty()) return;
    // the statements' words must still name those commands, and no locked word
    // by a declared name may stand (the declaration reports it)
    if (in.words.find(e->declareVerb, true) != e->declareCommand ||
        in.words.find(e->readVerb, true) != e->readCommand)
        return;
    for (const LabelEntry::Item& it : e->items)
        if (!it.read && !it.sym->scoped.empty() && it.sym->scoped.back().node->locked) return;
    THashNode* made[kMostItems];
    const int level = in.depth() - 1;
    THashNode* last = nullptr;
    for (size_t i = 0; i < e->items.size(); ++i) {
        const LabelEntry::Item& it = e->items[i];
        if (it.read) {
            // a read fills the local with the argument's text (empty past the last)
            in.setLastTypeNumber();  // (the count is read as a number)
            THashNode* v = made[it.local];
            v->copyValue(it.count >= 1 && it.count <= in.callArguments.size()
                             ? std::string_view(in.callArguments[it.count - 1])
                             : std::string_view());
            setMark(v->typeMark, 's');
            last = e->readCommand;
        } else {
            NodePtr w = in.words.newWord(it.name, kVariable);
            w->number = level;
            made[i] = w.get();
            in.words.addLocal(std::move(w), it.sym);
            last = e->declareCommand;
        }
    }
    // what the last statement leaves behind
    in.itOmitted = false;
    in.bindingArgs_ = nullptr;
    in.currentCommand = last;
    if (e->line >= 0) in.lineNo = e->line;
    in.current.at = e->after;
}

void Plans::clearLabelEntries() {
    labelEntries_.clear();
    for (LabelSlot& s : labelSlots_) s = LabelSlot{};
}

}  // namespace pola
