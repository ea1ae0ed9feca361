// A part without a control of its own: its aspects kept as they were set. The
// console backend's parts are these; the window backend keeps one beside each
// control for the aspects its control has no use for.
//
// The acts of the part commands are done on the record too, so that a script
// without a display reads back what they did: the pages added and removed,
// the tree's nodes deleted and which are open, a whole selected text, one
// step of undo, which page of a tab page each part stands on. (Only ASCII
// literals here: the window backend's files are compiled to another
// character set.)
#pragma once
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "core/part_peer.h"
#include "core/sjis.h"

namespace pola {

class PartRecord : public PartPeer {
  public:
    PartRecord() = default;
    PartRecord(const PartRecord&) = delete;
    PartRecord& operator=(const PartRecord&) = delete;
    ~PartRecord() override {
        // (a part still pointing at one of these pages stands on none)
        for (auto& page : pages_) *page = -1;
    }

    void set(Aspect aspect, PeerValue value) override {
        if (aspect == Aspect::Text) {
            auto it = aspects_.find(Aspect::Text);
            undo_ = it == aspects_.end() ? PeerValue() : it->second;
        }
        // pages renamed keep their parts; the surplus goes, new ones come last
        if (aspect == Aspect::Pages) keepPages(value.lines.size());
        aspects_[aspect] = std::move(value);
    }
    PeerValue get(Aspect aspect) const override {
        if (aspect == Aspect::OnPage) return PeerValue::of(onPage_ ? *onPage_ : -1);
        if (aspect == Aspect::CellRows) {
            auto cells = aspects_.find(Aspect::Cells);
            return PeerValue::of(
                cells == aspects_.end() ? 0 : static_cast<long long>(cells->second.cells.size()));
        }
        auto it = aspects_.find(aspect);
        return it == aspects_.end() ? PeerValue() : it->second;
    }
    bool focus() override { return true; }
    // A part moved onto a tab page stands on the page active then, whatever
    // pages come and go before it later.
    void setParent(PartPeer* parent) override {
        auto* tabs = dynamic_cast<PartRecord*>(parent);
        onPage_ = tabs ? tabs->activePage() : nullptr;
    }

    PeerValue act(Act what, const PeerValue& arg) override {
        switch (what) {
            case Act::Undo: {
                PeerValue now = get(Aspect::Text);
                aspects_[Aspect::Text] = undo_;
                undo_ = std::move(now);
                return {};
            }
            case Act::SelectAll: {
                std::string all = wholeText();
                aspects_[Aspect::SelectionStart] = PeerValue::of(0);
                aspects_[Aspect::SelectionLength] =
                    PeerValue::of(static_cast<long long>(charCount(all)));
                aspects_[Aspect::SelectedText] = PeerValue::ofText(std::move(all));
                return {};
            }
            case Act::Copy:
            case Act::Cut: {
                // (the record has no clipboard: the model puts the text there)
                PeerValue out = PeerValue::ofText(selectedText());
                out.number = 1;
                if (what == Act::Cut) replaceSelection({});
                return out;
            }
            case Act::Paste:
                replaceSelection(arg.text);
                return {};
            case Act::ReadHtml: {
                PeerValue out = PeerValue::ofText(get(Aspect::Html).text);
                out.number = 1;
                return out;
            }
            case Act::WriteHtml:
                aspects_[Aspect::Html] = PeerValue::ofText(arg.text);
                return {};
            case Act::AddPage: {
                PeerValue pages = get(Aspect::Pages);
                pages.lines.push_back(arg.text);
                set(Aspect::Pages, pages);
                return PeerValue::of(1);
            }
            case Act::RemovePage: {
                PeerValue pages = get(Aspect::Pages);
                long long count = static_cast<long long>(pages.lines.size());
                if (arg.number < 0 || arg.number >= count) return PeerValue::of(1);
                pages.lines.erase(pages.lines.begin() + static_cast<long>(arg.number));
                keepPages(static_cast<size_t>(count));  // (in step with the pages before)
                *pages_[static_cast<size_t>(arg.number)] = -1;
                pages_.erase(pages_.begin() + static_cast<long>(arg.number));
                aspects_[Aspect::Pages] = std::move(pages);
                keepPages(pages_.size());
                // the page shown stays shown; when it goes, the one after it
                // (else the new last one) comes forward, as a tab control does
                long long active = get(Aspect::ActivePage).number;
                if (active > arg.number || active >= count - 1)
                    aspects_[Aspect::ActivePage] = PeerValue::of(std::max(0LL, active - 1));
                return PeerValue::of(1);
            }
            case Act::MeasureText:
                // (a record has no font: 8 pixels a byte, the width of "W")
                return PeerValue::of(static_cast<long long>(arg.text.size()) * 8);
            case Act::AddTreePaths:
                aspects_[Aspect::TreePaths] = PeerValue::ofLines(arg.lines);
                return {};
            case Act::ExpandPath:
            case Act::CollapsePath:
            case Act::DeletePath:
                treeAct(what, arg.text);
                return {};
            default:
                return {};
        }
    }

    // What a user's act on the part reports (the console delivers none: a
    // test acts as the user through it).
    std::function<void(PartEvent&)> raise;

  private:
    std::map<Aspect, PeerValue> aspects_;
    PeerValue undo_;  // the text before the last change
    // A tab page's pages, each a place that holds its index (-1 once the
    // page is gone); the parts moved onto a page share its place.
    std::vector<std::shared_ptr<long long>> pages_;
    std::shared_ptr<long long> onPage_;  // the page this part stands on (null: none)

    // n pages: the first ones kept, the others gone or new; every page's
    // place holds its index again.
    void keepPages(size_t n) {
        while (pages_.size() > n) {
            *pages_.back() = -1;
            pages_.pop_back();
        }
        while (pages_.size() < n) pages_.push_back(std::make_shared<long long>(0));
        for (size_t i = 0; i < pages_.size(); ++i) *pages_[i] = static_cast<long long>(i);
    }
    std::shared_ptr<long long> activePage() {
        keepPages(get(Aspect::Pages).lines.size());
        long long i = get(Aspect::ActivePage).number;
        return i >= 0 && i < static_cast<long long>(pages_.size()) ? pages_[static_cast<size_t>(i)]
                                                                   : nullptr;
    }

    // The text as one (a memo's lines joined by CR LF).
    std::string wholeText() const {
        PeerValue t = get(Aspect::Text);
        if (t.lines.empty()) return t.text;
        std::string all;
        for (size_t i = 0; i < t.lines.size(); ++i) all += (i ? "\r\n" : "") + t.lines[i];
        return all;
    }
    // The characters the selection covers.
    std::string selectedText() const {
        std::string all = wholeText();
        size_t from = byteAt(all, std::max(0LL, get(Aspect::SelectionStart).number));
        size_t to = from + byteAt(all.substr(from), get(Aspect::SelectionLength).number);
        return all.substr(from, to - from);
    }
    // The byte offset of a character position (clamped to the end).
    static size_t byteAt(const std::string& s, long long chars) {
        size_t i = 0;
        for (; i < s.size() && chars > 0; --chars) i += isLead(s[i]) && i + 1 < s.size() ? 2 : 1;
        return i;
    }
    // The selected characters replaced by text; the caret after it.
    void replaceSelection(const std::string& text) {
        PeerValue t = get(Aspect::Text);
        bool lines = !t.lines.empty();
        std::string all = wholeText();
        long long start = std::max(0LL, get(Aspect::SelectionStart).number);
        size_t from = byteAt(all, start);
        size_t to = from + byteAt(all.substr(from), get(Aspect::SelectionLength).number);
        all.replace(from, to - from, text);
        PeerValue now;
        if (lines) {
            size_t at = 0;
            while (true) {
                size_t cut = all.find("\r\n", at);
                now.lines.push_back(all.substr(at, cut == std::string::npos ? cut : cut - at));
                if (cut == std::string::npos) break;
                at = cut + 2;
            }
        } else {
            now.text = std::move(all);
        }
        set(Aspect::Text, now);
        aspects_[Aspect::SelectionStart] =
            PeerValue::of(start + static_cast<long long>(charCount(text)));
        aspects_[Aspect::SelectionLength] = PeerValue::of(0);
        aspects_[Aspect::SelectedText] = PeerValue();
    }
    // Opens, closes or deletes the node of a path and what lies below it
    // (the model has checked the path; empty: open every node, or close the
    // top-level ones, whose children keep their state).
    void treeAct(Act what, const std::string& path) {
        std::vector<std::string> paths = get(Aspect::TreePaths).lines;
        std::vector<std::string> open = get(Aspect::ExpandedPaths).lines;
        auto within = [&](const std::string& p) {
            return path.empty() || p == path ||
                   (p.size() > path.size() && p.compare(0, path.size(), path) == 0 &&
                    p[path.size()] == '\\');
        };
        auto topLevel = [](const std::string& p) {
            for (size_t i = 0; i < p.size(); i += isLead(p[i]) && i + 1 < p.size() ? 2 : 1)
                if (p[i] == '\\') return false;
            return true;
        };
        auto isOpen = [&](const std::string& p) {
            return std::find(open.begin(), open.end(), p) != open.end();
        };
        if (what == Act::ExpandPath) {
            for (const std::string& p : paths)
                if (within(p) && !isOpen(p)) open.push_back(p);
        } else if (what == Act::CollapsePath) {
            std::erase_if(
                open, [&](const std::string& p) { return path.empty() ? topLevel(p) : within(p); });
        } else {
            long long selected = get(Aspect::TreeSelection).number;
            std::string chosen = selected >= 0 && selected < static_cast<long long>(paths.size())
                                     ? paths[static_cast<size_t>(selected)]
                                     : std::string();
            std::erase_if(paths, within);
            std::erase_if(open, within);
            auto at = std::find(paths.begin(), paths.end(), chosen);
            aspects_[Aspect::TreeSelection] =
                PeerValue::of(chosen.empty() || at == paths.end() ? -1 : at - paths.begin());
            aspects_[Aspect::TreePaths] = PeerValue::ofLines(std::move(paths));
        }
        aspects_[Aspect::ExpandedPaths] = PeerValue::ofLines(std::move(open));
    }
};

}  // namespace pola
