// Binding: the words a sentence pushed are matched to a command's or a
// label's pattern by their particles (a call's arguments by their places), and
// the patterns' particles are read once.
#include "core/exec_reading.h"
#include "core/interp.h"
#include "core/sjis.h"

namespace pola {

const std::vector<std::string>& Interp::particlesOf(std::string_view pattern) {
    // a small table by the pattern's place first (a word's pattern stays where it
    // is), its text compared so a reused place cannot mislead
    // (the place's bits mixed, so that patterns close together do not share a slot)
    const uintptr_t at = reinterpret_cast<uintptr_t>(pattern.data());
    PatternSlot& slot = patternSlots_[((at >> 3) * 0x9E3779B97F4A7C15ULL) >> 56];
    if (slot.particles && slot.at == pattern.data() && slot.text == pattern) return *slot.particles;
    auto it = patternCache_.find(pattern);
    if (it != patternCache_.end()) {
        slot = PatternSlot{pattern.data(), std::string(pattern), &it->second};
        return it->second;
    }
    std::vector<std::string> ps;
    if (!pattern.empty()) {
        size_t i = 0;
        while (true) {
            size_t j = pattern.find(',', i);
            std::string item(pattern.substr(i, j == std::string::npos ? std::string::npos : j - i));
            size_t b = 0, e = item.size();
            while (b < e && (item[b] == ' ' || item[b] == '\t')) ++b;
            while (e > b && (item[e - 1] == ' ' || item[e - 1] == '\t')) --e;
            item = item.substr(b, e - b);
            if (!item.empty() && item[0] == '?') item.erase(0, 1);
            ps.push_back(item);
            if (j == std::string::npos) break;
            i = j + 1;
        }
    }
    return patternCache_.emplace(std::string(pattern), std::move(ps)).first->second;
}

const std::vector<std::string>& Interp::particlesOf(const THashNode* owner) {
    using Particles = std::vector<std::string>;
    if (const void* p = owner->particlesFor(this)) return *static_cast<const Particles*>(p);
    const Particles& ps = particlesOf(owner->params());
    // (the table of patterns is never emptied, so the reference stays good)
    const_cast<THashNode*>(owner)->keepParticles(this, &ps);
    return ps;
}

void Interp::bindArguments(std::string_view patternView, std::string_view name,
                           const THashNode* owner) {
    const CallArgs* known = bindingArgs_;
    bindingArgs_ = nullptr;
    const auto& ps = owner ? particlesOf(owner) : particlesOf(patternView);
    // A remembered sentence whose words are as they were: bound as they were.
    if (plans_->bindAsBefore(ps)) return;
    size_t k = ps.size();
    if (k == 0) {
        itOmitted = false;
        // (a sentence of its verb alone binds nothing: so it is remembered)
        plans_->rememberBinding(ps);
        return;
    }
    auto& st = args.items();
    if (k == st.size() + 1) {
        args.insertBottom(callForm ? std::string("それ") : "それ" + ps[0]);
        itOmitted = true;
    } else {
        itOmitted = false;
    }
    if (k > st.size())
        raise(format("\"%s\"命令の引数に誤りがあります。", {name}) + "\"" +
              std::string(patternView) + "\"の形式で指定してください。引数が少ないです。");
    if (callForm) {
        // A call's arguments are taken from the top in their written order: each
        // loses only the particle its place expects.
        if (!plans_->callBoundAsBefore(known, ps)) {
            size_t base = st.size() - k;
            bool plain = true;
            for (size_t idx = 0; idx < k; ++idx) {
                std::string& e = st[base + idx];
                if (size_t m = matchParticle(e, ps[idx])) {
                    e.resize(e.size() - m);
                    plain = false;
                }
            }
            plans_->rememberCallBinding(known, ps, plain);
        }
    } else {
        bindByParticle(ps, patternView, name);
        plans_->rememberBinding(ps);
    }
    if (st.size() > 5000) {
        args.clear();
        raise("スタックが一杯になりました。ラベルなどに再帰呼び出しがないか確認！");
    }
}

// Each expected particle takes the nearest entry ending with it (or with one it
// accepts); the entries are then put back in the pattern's order.
void Interp::bindByParticle(const std::vector<std::string>& ps, std::string_view patternView,
                            std::string_view name) {
    auto& st = args.items();
    size_t k = ps.size();
    // (the bound values are gathered in a vector kept for the next call)
    std::vector<std::string> bound = std::move(bindScratch_);
    bound.clear();
    bound.resize(k);
    for (size_t idx = k; idx-- > 0;) {
        const std::string& p = ps[idx];
        bool found = false;
        for (size_t s = st.size(); s-- > 0;) {
            size_t m = p.empty() ? 0 : matchParticle(st[s], p);
            if (p.empty() || m) {
                std::string e = std::move(st[s]);
                st.erase(st.begin() + s);
                e.resize(e.size() - m);
                bound[idx] = std::move(e);
                found = true;
                break;
            }
        }
        if (!found)
            raise(format("\"%s\"命令の引数に誤りがあります。", {name}) + "\"" +
                  std::string(patternView) + format("\"の形式で指定してください。\"%s\"", {p}));
    }
    for (auto& b : bound) st.push_back(std::move(b));
    bindScratch_ = std::move(bound);
}

}  // namespace pola
