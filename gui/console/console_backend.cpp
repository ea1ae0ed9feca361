#include "gui/console/console_backend.h"

#include "core/sjis.h"

namespace pola {

void ConsoleBackend::writeLine(std::FILE* f, std::string_view text) {
    // CR LF inside a message becomes a line feed
    std::string s;
    s.reserve(text.size() + 1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        s += text[i];
    }
    std::string u = toUtf8(s);
    u += '\n';
    std::fwrite(u.data(), 1, u.size(), f);
    std::fflush(f);
}

void ConsoleBackend::say(std::string_view message) {
    writeLine(out_, message);
}
void ConsoleBackend::display(std::string_view text) {
    writeLine(out_, text);
}

ErrorChoice ConsoleBackend::errorWindow(std::string_view log) {
    std::string_view t = log;
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.remove_suffix(1);
    writeLine(err_, t);
    return ErrorChoice::End;
}

void ConsoleBackend::messageBox(std::string_view text, std::string_view) {
    writeLine(out_, text);
}

void ConsoleBackend::processPending() {
    int64_t now = nowMs();
    for (auto it = timers_.begin(); it != timers_.end();) {
        if (it->second.due <= now) {
            auto fire = std::move(it->second.fire);
            it = timers_.erase(it);
            fire();
            return;  // the map may have changed
        }
        ++it;
    }
}

bool ConsoleBackend::waitEvents(int timeoutMs) {
    if (timers_.empty() || closeRequested) return false;
    auto next = timers_.begin()->second.due;
    for (auto& t : timers_)
        if (t.second.due < next) next = t.second.due;
    int64_t limit = nowMs() + timeoutMs;
    if (next > limit) next = limit;
    sleepMs(next - nowMs());
    processPending();
    return true;
}

void ConsoleBackend::setTimer(int id, int intervalMs, std::function<void()> fire) {
    if (intervalMs < 0) {
        timers_.erase(id);
        return;
    }
    timers_[id] = Timer{nowMs() + intervalMs, std::move(fire)};
}

}  // namespace pola
