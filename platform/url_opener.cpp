#include "platform/url_opener.h"

#include "engine/world.h"

namespace platform {

UrlOpener& UrlOpener::Of(engine::World& w) {
    return w.Get<UrlOpener>();
}

}  // namespace platform
