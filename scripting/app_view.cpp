/*
 * Keeps a rolling record of the boot's update messages. The view listens from Awake until
 * OnDestroy, and OnMessage sorts what arrives by name into the log, the last text or the last
 * speed.
 */
#include "scripting/app_view.h"

namespace sizzle {
namespace {
// Awake and OnDestroy both pass this one list, so whatever is registered is also removed.
const std::vector<std::string> kMessages = {NotiConst::UpdateMessage, NotiConst::UpdateExtract,
                                            NotiConst::UpdateDownload, NotiConst::UpdateProgress};
}  // namespace

void AppView::Awake() {
    RegisterMessage(kMessages);
}

void AppView::OnDestroy() {
    RemoveMessage(kMessages);
}

void AppView::OnMessage(const IMessage& message) {
    if (message.Name == NotiConst::UpdateMessage) {
        last_ = message.Body;
        Add(message.Body);
    } else if (message.Name == NotiConst::UpdateProgress) {
        speed_ = message.Body;
    } else {
        Add(message.Body);
    }
}

void AppView::Add(std::string line) {
    // Trimming follows the append, so the newest line is kept: with 200 lines held, a 201st pushes
    // out the first.
    messages_.push_back(std::move(line));
    while (messages_.size() > kMaxLines) messages_.pop_front();
}

}  // namespace sizzle
