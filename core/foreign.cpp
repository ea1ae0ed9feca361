// Functions of shared libraries declared by a script: loaded with the dynamic
// loader, declared as words, and called through libffi with the platform's C
// convention.
#include "core/foreign.h"

#include <dlfcn.h>
#include <ffi.h>
#include <setjmp.h>
#include <signal.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "core/interp.h"
#include "core/scriptfile.h"
#include "core/sjis.h"

namespace pola {

namespace {

// What a declared word keeps: the entry point and the library handle.
// The handle itself is released with the interpreter state.
struct DllFunction {
    void* entry = nullptr;
    void* handle = nullptr;
};

}  // namespace

// Type letters from C type names; "" when a name has none.
std::string typeLetter(const std::string& type) {
    std::string t = lowerAscii(type);
    if (t == "void") return "v";
    if (t == "char*") return "p";
    if (t == "word") return "w";
    if (t == "dword") return "d";
    if (t == "bool") return "b";
    if (t == "int") return "i";
    return "";
}

namespace {

void* openLibrary(const std::string& name) {
    std::string sys = toSystemPath(name);
    std::vector<std::string> tries{sys};
    std::string low = lowerAscii(sys);
    // Tries the name as given first; when it ends in ".dll" in any case, it also tries the same
    // stem with ".so", and, if the stem holds no slash, with "lib" before it. For example,
    // "foo.DLL" tries "foo.DLL", then "foo.so", then "libfoo.so".
    if (low.size() > 4 && low.compare(low.size() - 4, 4, ".dll") == 0) {
        std::string stem = sys.substr(0, sys.size() - 4);
        tries.push_back(stem + ".so");
        if (stem.find('/') == std::string::npos) tries.push_back("lib" + stem + ".so");
    }
    for (auto& t : tries)
        if (void* h = dlopen(t.c_str(), RTLD_NOW | RTLD_LOCAL)) return h;
    return nullptr;
}

// ------------------------------------------------------------------ the call

sigjmp_buf* g_callJump = nullptr;

// Jumps back to the sigsetjmp point of the innermost guarded call; with no call guarded it returns
// and does nothing else.
void onFault(int) {
    if (g_callJump) siglongjmp(*g_callJump, 1);
}

// Runs the call; false when the function crashed.
bool guardedCall(ffi_cif* cif, void* entry, void* ret, void** values) {
    struct sigaction sa {
    }, oldSegv{}, oldBus{}, oldFpe{}, oldIll{};
    sa.sa_handler = onFault;
    sigemptyset(&sa.sa_mask);
    // SA_NODEFER leaves the signal unblocked while the handler runs, since the handler leaves by
    // jumping rather than returning.
    sa.sa_flags = SA_NODEFER;
    sigjmp_buf jb;
    // The previous jump target is put back at the end, so guarded calls may nest and each fault
    // reaches the innermost one.
    sigjmp_buf* saved = g_callJump;
    g_callJump = &jb;
    sigaction(SIGSEGV, &sa, &oldSegv);
    sigaction(SIGBUS, &sa, &oldBus);
    sigaction(SIGFPE, &sa, &oldFpe);
    sigaction(SIGILL, &sa, &oldIll);
    bool ok = true;
    // The second argument 1 makes sigsetjmp save the signal mask, so the jump restores it; a
    // nonzero return means onFault jumped here during ffi_call.
    if (sigsetjmp(jb, 1) == 0) {
        ffi_call(cif, FFI_FN(entry), ret, values);
    } else {
        ok = false;
    }
    // The handlers that were in place before are restored whether the call returned or faulted.
    sigaction(SIGSEGV, &oldSegv, nullptr);
    sigaction(SIGBUS, &oldBus, nullptr);
    sigaction(SIGFPE, &oldFpe, nullptr);
    sigaction(SIGILL, &oldIll, nullptr);
    g_callJump = saved;
    return ok;
}

// A null result pointer gives empty text; otherwise the bytes up to the first zero are copied.
std::string textAt(const void* p) {
    return p ? std::string(static_cast<const char*>(p)) : std::string();
}

}  // namespace

void callDeclaredFunction(Interp& in, THashNode* w) {
    // A word with no DllFunction record, or a null entry, is reported as a wrong definition.
    auto rec = std::static_pointer_cast<DllFunction>(w->record());
    if (!rec || !rec->entry)
        raise(format("DLLからインポートした命令\"%s\"の定義が間違っています。", {w->name}));
    in.bindArguments(w->params(), w->name);
    size_t n = countQuestionMarks(w->params());
    std::vector<std::string> texts(n);
    // Arguments come off the stack last first, so filling from the end keeps the declared order;
    // each "?" in the pattern is one argument.
    for (size_t i = n; i-- > 0;) {
        std::string raw = in.args.pop();
        std::string v;
        // A value an owner gives is taken as is; a raw argument starting with a double quote, a
        // backquote or "@" is evaluated; anything else passes as written.
        if (in.ownerValue(raw, v)) {
            texts[i] = v;
        } else if (!raw.empty() && (raw[0] == '"' || raw[0] == '`' || raw[0] == '@')) {
            texts[i] = in.evaluate(raw);
        } else {
            texts[i] = raw;
        }
    }
    // The word's value is the call style. Empty or "P" passes up to five arguments as text buffers
    // and returns an int or a pointer. "=" then a result letter and one letter per argument gives
    // typed arguments.
    const std::string& style = w->getValue();
    // A text argument is passed as a zero-filled copy with room to spare, so a
    // function that writes into its buffer cannot run over the value.
    std::vector<std::unique_ptr<char[]>> buffers;
    auto bufferFor = [&](const std::string& t) {
        // A 3-byte text gets a 4100-byte buffer; make_unique value-initialises the array, so every
        // byte after the copy is zero and the text is already terminated.
        size_t size = t.size() + 1 + 4096;
        auto b = std::make_unique<char[]>(size);
        std::memcpy(b.get(), t.data(), t.size());
        buffers.push_back(std::move(b));
        return static_cast<void*>(buffers.back().get());
    };
    std::vector<ffi_type*> types;
    // slots and pointers are sized once and never grow, so the addresses pushed into values stay
    // valid until the call.
    std::vector<uint64_t> slots(texts.size() + 1);
    std::vector<void*> pointers(texts.size() + 1);
    std::vector<void*> values;
    char resultLetter;
    if (style.empty() || style == "P") {
        if (n > 5)
            raise(format("DLLからインポートした命令\"%s\"の定義が間違っています。", {w->name}));
        for (size_t i = 0; i < n; ++i) {
            pointers[i] = bufferFor(texts[i]);
            types.push_back(&ffi_type_pointer);
            values.push_back(&pointers[i]);
        }
        resultLetter = style.empty() ? 'i' : 'p';
    } else if (style[0] == '=' && style.size() >= 2) {
        resultLetter = style[1];
        size_t k = 0;
        for (size_t i = 2; i < style.size(); ++i) {
            char l = style[i];
            // A "v" among the argument letters takes no argument; letters beyond the argument
            // count are ignored.
            if (l == 'v') continue;
            if (k >= texts.size()) break;
            const std::string& t = texts[k];
            // Numbers are truncated toward zero before the range checks: "3.9" passes as 3, and
            // "-0.5" gives negative zero, which "w" accepts.
            long double num = std::trunc(toNumber(t));
            switch (l) {
                case 'w':
                    if (num < 0 || num > 65535) throw PlainError("範囲チェックエラー");
                    slots[k] = static_cast<uint16_t>(num);
                    types.push_back(&ffi_type_uint16);
                    values.push_back(&slots[k]);
                    break;
                case 'd':
                    if (num < 0 || num > 4294967295.0L) throw PlainError("範囲チェックエラー");
                    slots[k] = static_cast<uint32_t>(num);
                    types.push_back(&ffi_type_uint32);
                    values.push_back(&slots[k]);
                    break;
                case 'i':
                    if (num < -2147483648.0L || num > 2147483647.0L)
                        throw PlainError("範囲チェックエラー");
                    // The slot holds the 32-bit pattern of the int, so -1 is stored as 0xFFFFFFFF.
                    slots[k] = static_cast<uint32_t>(static_cast<int32_t>(num));
                    types.push_back(&ffi_type_sint32);
                    values.push_back(&slots[k]);
                    break;
                case 'b':
                    // A nonzero number passes as all 32 bits set, which reads as -1 as sint32;
                    // zero passes as 0.
                    slots[k] = num != 0 ? 0xFFFFFFFFu : 0u;
                    types.push_back(&ffi_type_sint32);
                    values.push_back(&slots[k]);
                    break;
                case 'p':
                    pointers[k] = bufferFor(t);
                    types.push_back(&ffi_type_pointer);
                    values.push_back(&pointers[k]);
                    break;
                default:
                    raise(format("DLLからインポートした命令\"%s\"の定義が間違っています。",
                                 {w->name}));
            }
            ++k;
        }
    } else {
        raise(format("DLLからインポートした命令\"%s\"の定義が間違っています。", {w->name}));
    }
    ffi_type* rtype;
    // Any result letter other than v, p, w or d, including i and b, is declared as a 32-bit signed
    // int.
    switch (resultLetter) {
        case 'v':
            rtype = &ffi_type_void;
            break;
        case 'p':
            rtype = &ffi_type_pointer;
            break;
        case 'w':
            rtype = &ffi_type_uint16;
            break;
        case 'd':
            rtype = &ffi_type_uint32;
            break;
        default:
            rtype = &ffi_type_sint32;
            break;
    }
    ffi_cif cif;
    if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, static_cast<unsigned>(types.size()), rtype,
                     types.data()) != FFI_OK)
        raise(format("DLLからインポートした命令\"%s\"の定義が間違っています。", {w->name}));
    // The zeroed buffer holds at least an ffi_arg, which libffi writes in full for integer results
    // narrower than a register.
    union {
        ffi_arg integer;
        void* pointer;
        uint64_t pad[2];
    } ret{};
    if (!guardedCall(&cif, rec->entry, &ret, values.data()))
        raise(format("外部DLLからの関数\"%s\"の呼び出しに失敗しました。", {w->name}));
    // With an empty style the result is read as a signed int and typed "e".
    if (style.empty()) {
        in.setResult(std::to_string(static_cast<int32_t>(ret.integer)), "e");
        return;
    }
    switch (resultLetter) {
        case 'p':
            in.setResult(textAt(ret.pointer), "s");
            break;
        case 'i':
        case 'b':
            in.setResult(std::to_string(static_cast<int32_t>(ret.integer)), "e");
            break;
        case 'd':
            // Results are cut to their declared width before printing. A d result of 0xFFFFFFFF
            // prints 4294967295, and an i result with the same bits prints -1.
            in.setResult(std::to_string(static_cast<uint32_t>(ret.integer)), "e");
            break;
        case 'w':
            in.setResult(std::to_string(static_cast<uint16_t>(ret.integer)), "e");
            break;
        default:
            // A void result sets an empty value typed "e".
            in.setResult("", "e");
            break;
    }
}

size_t countQuestionMarks(std::string_view s) {
    size_t n = 0;
    for (char c : s)
        if (c == '?') ++n;
    return n;
}

void declareFunction(Interp& in, const std::string& library, const std::string& function,
                     const std::string& wordName, const std::string& pattern,
                     const std::string& style) {
    void* h = openLibrary(library);
    if (!h) raise(format("DLL\"%s\"が見つかりません。", {library}));
    // The function name is converted to UTF-8 for the lookup; when the symbol is missing, the
    // library is closed again before the error is raised.
    void* entry = dlsym(h, toUtf8(function).c_str());
    if (!entry) {
        dlclose(h);
        raise(format("DLL\"%s\"の関数\"%s\"が見つかりません。", {library, function}));
    }
    auto rec = std::make_shared<DllFunction>();
    rec->entry = entry;
    rec->handle = h;
    auto w = std::make_unique<THashNode>(wordName, style, kDllFunction);
    w->setParams(pattern);
    // The type mark is the library name in double quotes followed by the function name.
    w->typeMark = "\"" + library + "\"" + function;
    w->setRecord(rec);
    in.words.add(std::move(w));  // a reserved name raises the reserved-word error
    // The handle joins the interpreter's list only after the word has been added.
    in.dlls.push_back(h);
}

}  // namespace pola
