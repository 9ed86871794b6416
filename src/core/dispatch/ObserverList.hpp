#pragma once
// The observers of one object's published state, used on that object's thread only: each
// is called after a change. An observer may add or remove observers while they are told;
// one removed meanwhile is not called any more (its owner may be gone).
//
//   ObserverList::ID id = observers.add([&] { view.render(); });
//   observers.notify();
//   observers.remove(id);
#include <cstdint>
#include <functional>
#include <map>

namespace aidra {

class ObserverList {
public:
    using ID = std::uint64_t;

    ID add(std::function<void()> observer) {
        const ID id = next_++;
        observers_.emplace(id, std::move(observer));
        return id;
    }
    void remove(ID id) { observers_.erase(id); }

    void notify() const {
        const auto observers = observers_;
        for (const auto& [id, observer] : observers)
            if (observer && observers_.contains(id)) observer();
    }

private:
    std::map<ID, std::function<void()>> observers_;
    ID next_ = 1;
};

}  // namespace aidra
