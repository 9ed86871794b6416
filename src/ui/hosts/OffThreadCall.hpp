#pragma once
// A blocking service call made for the host list: run on the io executor, its result
// handed back on the main one, and dropped there when the screen that asked is gone.
//
//   callOffThread(services, screenLife, [api, id] { api->setFavorite(id, true); },
//                 [this](ServiceResult<Done> r) { ... });
#include <memory>
#include <type_traits>
#include <utility>

#include "console/service/ServiceResult.hpp"
#include "ui/hosts/HostsViewEnvironment.hpp"

namespace aidra::ui {

template <class Work, class Then>
void callOffThread(const HostsViewServices& services, std::weak_ptr<void> life, Work work, Then then) {
    using R = std::invoke_result_t<Work&>;
    using V = std::conditional_t<std::is_void_v<R>, Done, R>;
    ServiceCall::run<Work, R, V>(
        *services.io, std::move(work),
        [main = services.main, life = std::move(life), then = std::move(then)](ServiceResult<V> result) {
            main->post([life, then, result = std::move(result)]() mutable {
                if (life.expired()) return;
                then(std::move(result));
            });
        });
}

}  // namespace aidra::ui
