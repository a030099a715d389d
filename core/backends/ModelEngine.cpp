#include "backends/ModelEngine.h"

#include <memory>

#include <unicode/listformatter.h>

#include "citations/SecretScan.h"
#include "platform/Text.h"

namespace nivlet {

SecretHeld::SecretHeld(std::vector<std::string> kinds)
    : Error("Not sent: " + named(kinds) + " in the text"), kinds_(std::move(kinds)) {}

std::string SecretHeld::named(const std::vector<std::string>& kinds) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::ListFormatter> formatter(
        icu::ListFormatter::createInstance(icu::Locale::getDefault(), status));
    std::vector<icu::UnicodeString> items;
    for (const std::string& kind : kinds) items.push_back(Text::toUTF16(kind));
    icu::UnicodeString joined;
    if (U_SUCCESS(status)) formatter->format(items.data(), static_cast<int32_t>(items.size()), joined, status);
    if (U_SUCCESS(status)) return Text::toUTF8(joined);
    std::string plain;
    for (std::size_t i = 0; i < kinds.size(); ++i) plain += (i ? ", " : "") + kinds[i];
    return plain;
}

void ScanningEngine::screen(const ModelRequest& request) {
    std::vector<std::string> kinds = SecretScan::kinds(request.system + "\n" + request.prompt);
    if (!kinds.empty()) throw SecretHeld(std::move(kinds));
}

ModelReply ScanningEngine::complete(const ModelRequest& request, std::stop_token stop) const {
    screen(request);
    return base_->complete(request, stop);
}

void ScanningEngine::stream(const ModelRequest& request, const ModelEventHandler& onEvent,
                            std::stop_token stop) const {
    screen(request);
    base_->stream(request, onEvent, stop);
}

}  // namespace nivlet
