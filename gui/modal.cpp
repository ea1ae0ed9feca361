// Forms as windows: closing one, and showing one as the script's modal
// dialog.
//
// "ダイアログ表示" waits inside the command: the form is shown above the others,
// the main window is disabled, and events keep coming, their handlers running
// to their end as they arrive (the host's waitWhile), so the form's own
// buttons work. When the form closes, the wait ends, the main window is
// enabled again (once no modal form is left), the form is hidden (not freed),
// its "閉じた時" handler runs, and the statement after "ダイアログ表示" follows.
// Modal forms nest: each waits for its own close. A form below the top one
// that is closed leaves the screen at once, and its wait ends when the ones
// above it have ended. A form destroyed while it waits ends its wait without
// a close handler; a stop (the program ending) ends every wait at once.
//
// Without a display nothing can close a form but the script's own events (a
// timer, a socket): the wait lasts while such a source remains, and with none
// left the form counts as closed by the user at once.
#include "gui/parts.h"

namespace pola {

void PartModel::closeForm(TObjNode& form) {
    if (form.peer) form.peer->set(Aspect::Visible, PeerValue::of(0));
    formClosed(form.number);
}

void PartModel::formClosed(int number) {
    for (ModalForm& m : modal_)
        if (m.number == number) {
            // the wait that showed it runs the close handler when it ends
            m.closed = true;
            return;
        }
    runSlot(number, slotClosed);
}

void PartModel::showModal(TObjNode& form) {
    int number = form.number;
    for (const ModalForm& m : modal_)
        if (m.number == number) return;  // already waited for
    PartPeer& main = backend_.parts().mainWindow();
    modal_.push_back({number, false});
    form.peer->set(Aspect::Visible, PeerValue::of(1));
    form.peer->set(Aspect::StayOnTop, PeerValue::of(1));
    form.peer->act(Act::ToFront, {});
    main.set(Aspect::Enabled, PeerValue::of(0));
    auto entry = [this, number]() -> ModalForm* {
        for (ModalForm& m : modal_)
            if (m.number == number) return &m;
        return nullptr;
    };
    auto living = [this, number] {
        TObjNode* r = list_.get(number);
        return r && r->peer ? r : nullptr;
    };
    try {
        script_.waitWhile([&] { return living() && !entry()->closed; });
    } catch (...) {
        std::erase_if(modal_, [number](const ModalForm& m) { return m.number == number; });
        if (modal_.empty()) main.set(Aspect::Enabled, PeerValue::of(1));
        throw;
    }
    std::erase_if(modal_, [number](const ModalForm& m) { return m.number == number; });
    if (modal_.empty()) main.set(Aspect::Enabled, PeerValue::of(1));
    TObjNode* r = living();
    if (!r) return;
    r->peer->set(Aspect::StayOnTop, PeerValue::of(0));
    r->peer->set(Aspect::Visible, PeerValue::of(0));
    if (!script_.stopping()) runSlot(number, slotClosed, true);
}

}  // namespace pola
