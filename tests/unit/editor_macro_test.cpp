// The editor's command service: macros split into a command word and an
// argument, and lines sent to the socket arriving as macros on the event loop.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/clock.h"
#include "gui/console/console_backend.h"
#include "host/editor_service.h"

using namespace pola;

// Each case gives the text, then the expected command and argument: the split is at the first
// space or tab, a trailing carriage return is dropped, and blanks inside the argument stay.
TEST(EditorMacro, SplitsAtTheFirstBlankAndTrimsBoth) {
    struct Case {
        const char* text;
        const char* command;
        const char* argument;
    } cases[] = {
        {"line", "line", ""},
        {"line dazerud", "line", "dazerud"},
        {"  break   dazerud \r", "break", "dazerud"},
        {"pause\tnow or later", "pause", "now or later"},
        {"", "", ""},
        {"   ", "", ""},
    };
    for (const Case& c : cases) {
        EditorMacro m = parseEditorMacro(c.text);
        EXPECT_EQ(m.command, c.command) << c.text;
        EXPECT_EQ(m.argument, c.argument) << c.text;
    }
}

TEST(EditorService, LinesSentToTheSocketArriveAsMacros) {
    char folder[] = "/tmp/polante-editor-test-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    std::string path = std::string(folder) + "/polante-1.sock";
    ConsoleBackend backend;
    std::vector<std::string> got;
    {
        // The service lives in an inner block so that its destructor has run before the checks on
        // the socket below.
        EditorService service(backend.events(), [&](const EditorMacro& m) {
            got.push_back(m.command + "|" + m.argument);
        });
        ASSERT_TRUE(service.start(path));
        EXPECT_TRUE(sendEditorMacro(path, "line dazerud"));
        EXPECT_TRUE(sendEditorMacro(path, "break"));
        // The callback fills got only while the event loop is pumped, so this waits up to 50
        // rounds of 20 for both macros.
        for (int i = 0; i < 50 && got.size() < 2; ++i) backend.events().waitEvents(20);
        EXPECT_EQ(got, (std::vector<std::string>{"line|dazerud", "break|"}));
    }
    // the socket goes with the service; nobody listens any more
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    // With no listener, sending reports false instead of failing the test.
    EXPECT_FALSE(sendEditorMacro(path, "line"));
    rmdir(folder);
}

TEST(EditorService, AScriptsSocketIsFoundByItsProcessId) {
    char folder[] = "/tmp/polante-editor-test-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    // The runtime folder is pointed at the temporary folder so that every socket path lands there;
    // it is copied first because setenv may overwrite what getenv returned.
    const char* saved = getenv("XDG_RUNTIME_DIR");
    std::string keep = saved ? saved : "";
    setenv("XDG_RUNTIME_DIR", folder, 1);
    ConsoleBackend backend;
    {
        EditorService service(backend.events(), [](const EditorMacro&) {});
        std::string path = editorSocketPath("app", 4242);
        EXPECT_EQ(path, std::string(folder) + "/app-4242.sock");
        ASSERT_TRUE(service.start(path));
        EXPECT_EQ(findScriptSocket(4242), path);
        // 424 is a prefix of 4242, yet nothing is found, so the whole process id must match.
        EXPECT_EQ(findScriptSocket(424), "");
        EXPECT_EQ(editorListenerPath(), std::string(folder) + "/dazerud.sock");
    }
    // The old value is put back so that later tests see the environment unchanged.
    if (saved)
        setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
    rmdir(folder);
}
