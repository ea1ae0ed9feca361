/*
 * Routes errors through one shared sink: raise and raiseAtLine ask it for the formatted text, and
 * each EPola logs itself there when made. With no sink set, the message stays bare and nothing is
 * logged.
 */
#include "core/errors.h"

namespace pola {

namespace {
ErrorSink* g_sink = nullptr;
}

void setErrorSink(ErrorSink* sink) {
    g_sink = sink;
}
ErrorSink* errorSink() {
    return g_sink;
}

EPola::EPola(std::string formatted) : msg_(std::move(formatted)) {
    if (g_sink) {
        g_sink->appendLog(msg_);
        g_sink->appendLog("\r\n");
    }
}

void raise(std::string_view message) {
    if (g_sink) throw EPola(g_sink->errorText(message));
    throw EPola(std::string(message));
}

void raiseAtLine(std::string_view message, int line) {
    if (g_sink) throw EPola(g_sink->errorTextAtLine(message, line));
    throw EPola(std::string(message));
}

std::string format(std::string_view fmt, std::initializer_list<std::string_view> args) {
    std::string out;
    auto it = args.begin();
    for (size_t i = 0; i < fmt.size(); ++i) {
        // A "%s" left after the arguments run out is copied as written, and extra arguments are
        // dropped: format("%s-%s", {"a"}) gives "a-%s".
        if (fmt[i] == '%' && i + 1 < fmt.size() && fmt[i + 1] == 's' && it != args.end()) {
            out += *it++;
            ++i;
        } else {
            out += fmt[i];
        }
    }
    return out;
}

}  // namespace pola
