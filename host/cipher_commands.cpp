// The enciphering commands: text files enciphered with the system's own
// cipher, and texts encrypted with a password.
#include <string>

#include "core/command.h"
#include "core/errors.h"
#include "core/host_services.h"
#include "core/scriptfile.h"
#include "host/cipher.h"
#include "host/filemix.h"
#include "library/text/rc2.h"

namespace pola {

namespace {

[[noreturn]] void readWriteFailed(std::string_view name) {
    raise(format("ファイル\"%s\"の、読み込みか書き込みに、失敗しました。", {name}));
}

[[noreturn]] void failed(CommandCall& c) {
    raise(format("『%s』でエラー。", {c.name()}));
}

void cmdSaveEnciphered(CommandCall& c) {
    std::string text = c.text(0);
    std::string file = c.text(1);
    if (!c.host().allowWrite(file, "\"" + file + "\"へ保存しますか？")) return;
    // the length is stored in 32 bits
    if (text.size() > 0xFFFFFFFFu) raise(format("\"%s\"で、暗号化に失敗", {c.name()}));
    if (!writeWholeFile(toSystemPath(file), encipherTextFile(text))) readWriteFailed(file);
}

void cmdLoadEnciphered(CommandCall& c) {
    std::string file = c.text(1);
    std::string packed = c.host().packedFilePath(file);
    std::string bytes;
    if (!readWholeFile(toSystemPath(packed.empty() ? file : packed), bytes)) readWriteFailed(file);
    std::string text = decipherTextFile(std::move(bytes));
    if (c.omitted(0)) return c.setText(std::move(text));
    c.assign(c.word(0, true), std::move(text), ValueType::Text);
}

void cmdEncrypt(CommandCall& c) {
    std::string text = c.text(0);
    std::string password = c.text(1);
    // without a password there is no key to derive (and no key store to seal one in)
    if (password.empty()) failed(c);
    c.setText(rc2::encryptWithPassword(text, password));
}

void cmdDecrypt(CommandCall& c) {
    std::string data = c.text(0);
    std::string password = c.text(1);
    std::string text;
    if (password.empty() || !rc2::decryptWithPassword(data, password, text)) failed(c);
    c.setText(std::move(text));
}

const CommandEntry kCommands[] = {
    {"暗号化して保存", cmdSaveEnciphered},
    {"暗号解除して読込", cmdLoadEnciphered},
    {"暗号化", cmdEncrypt},
    {"復号化", cmdDecrypt},
};

}  // namespace

extern const CommandFamily cipherCommands{"cipher", kCommands};

}  // namespace pola
