#include "backends/ModelFailure.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "backends/AnswerError.h"
#include "backends/ModelEngine.h"
#include "backends/ModelError.h"
#include "platform/HTTPSession.h"
#include "platform/Json.h"
#include "platform/SystemLog.h"
#include "platform/Text.h"
#include "system/AppIdentity.h"

namespace nivlet::ModelFailure {

namespace {

// The unqualified name of the error's dynamic type: "URLError", "SecretHeld".
std::string exceptionTypeName(const std::exception& error) {
    const char* mangled = typeid(error).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    std::string name = status == 0 && demangled ? demangled.get() : mangled;
    const std::size_t colons = name.rfind("::");
    return colons == std::string::npos ? name : name.substr(colons + 2);
}

bool isCancellation(const std::exception& error) { return dynamic_cast<const Cancelled*>(&error) != nullptr; }

void log(const std::exception& error) {
    if (isCancellation(error)) return;
    SystemLog::error({AppIdentity::releaseBundleID(), "model", "model call failed: " + kind(error) + " <private>"});
}

bool isLetterOrUnderscore(UChar32 c) { return c == '_' || u_isalpha(c); }

// A detail line: trimmed, at most 300 characters.
std::string detailLine(const std::string& text) {
    return firstCharacters(std::string(Text::trimmed(Text::validUTF8(text), Text::isWhitespaceOrNewline)), 300);
}

// The reader's line for the error, without the log line.
std::string messageLine(const std::exception& error) {
    if (const auto* answer = dynamic_cast<const AnswerError*>(&error)) return answer->what();
    if (const auto* model = dynamic_cast<const ModelError*>(&error)) {
        if (const auto* http = model->as<ModelError::HTTP>()) {
            if (http->status == 401 || http->status == 403) return "The connection was refused. Check it in Settings";
            if (http->status == 429) return "Provider limit reached. Try again later";
            if (http->status >= 500) return "The model is having trouble";
            return "The model call failed";
        }
        if (model->as<ModelError::Malformed>()) return "The model call failed";
        if (const auto* cli = model->as<ModelError::CLI>()) {
            return Text::lowercased(cli->message).find("limit") != std::string::npos
                       ? "Provider limit reached. Try again later"
                       : "The model call failed";
        }
        return model->what();
    }
    if (const auto* url = dynamic_cast<const URLError*>(&error)) {
        return url->code() == URLError::Code::timedOut ? "The model took too long"
                                                        : "Can't reach the model. Check your connection";
    }
    if (const auto* held = dynamic_cast<const SecretHeld*>(&error)) return held->what();
    return "The model call failed";
}

}  // namespace

std::string printed(const std::exception& error) {
    if (const auto* model = dynamic_cast<const ModelError*>(&error)) return model->printed();
    if (const auto* answer = dynamic_cast<const AnswerError*>(&error)) return answer->printed();
    if (const auto* url = dynamic_cast<const URLError*>(&error))
        return "URLError(" + std::string(URLError::name(url->code())) + ")";
    if (const auto* held = dynamic_cast<const SecretHeld*>(&error)) return "SecretHeld(kinds: " + Json::write(json(held->kinds())) + ")";
    if (isCancellation(error)) return "Cancelled";
    return exceptionTypeName(error) + "(" + Json::write(json(Text::validUTF8(error.what()))) + ")";
}

std::string message(const std::exception& error) {
    log(error);
    return messageLine(error);
}

std::string detail(const std::exception& error) {
    std::string text;
    if (const auto* model = dynamic_cast<const ModelError*>(&error)) {
        if (const auto* http = model->as<ModelError::HTTP>())
            text = "HTTP " + std::to_string(http->status) + ": " + http->body;
        else if (const auto* malformed = model->as<ModelError::Malformed>())
            text = "Unexpected reply: " + malformed->text;
        else if (const auto* cli = model->as<ModelError::CLI>())
            text = cli->message;
        else
            text = model->printed();
    } else if (const auto* answer = dynamic_cast<const AnswerError*>(&error)) {
        const auto* cited = std::get_if<AnswerError::CitedUnknownPassage>(&answer->value());
        text = cited ? "Cited " + cited->passage + ", which it was not given" : "No quote matched the passages";
    } else if (dynamic_cast<const URLError*>(&error)) {
        text = error.what();
    } else {
        text = printed(error);
    }
    return detailLine(text);
}

std::optional<std::string> plainDetail(const std::exception& error) {
    std::string text;
    if (const auto* model = dynamic_cast<const ModelError*>(&error)) {
        // The cases without a payload of their own say all in their message.
        if (!model->as<ModelError::HTTP>() && !model->as<ModelError::Malformed>() && !model->as<ModelError::CLI>())
            return std::nullopt;
        text = detail(error);
    } else if (dynamic_cast<const AnswerError*>(&error) || dynamic_cast<const URLError*>(&error)) {
        text = detail(error);
    } else if (dynamic_cast<const SecretHeld*>(&error) || isCancellation(error)) {
        return std::nullopt;
    } else {
        text = detailLine(error.what());
    }
    if (text.empty() || text == messageLine(error)) return std::nullopt;
    return text;
}

std::string kind(const std::exception& error) {
    if (const auto* model = dynamic_cast<const ModelError*>(&error)) {
        if (const auto* http = model->as<ModelError::HTTP>()) return "http " + std::to_string(http->status);
        if (model->as<ModelError::Malformed>()) return "malformed";
        if (const auto* cli = model->as<ModelError::CLI>()) {
            const std::string& message = cli->message;
            const std::size_t end = message.find_last_not_of(' ');
            if (end == std::string::npos) return "cli";
            const std::size_t space = message.rfind(' ', end);
            const std::string last = message.substr(space == std::string::npos ? 0 : space + 1,
                                                    end - (space == std::string::npos ? 0 : space + 1) + 1);
            if (!last.starts_with("error_")) return "cli";
            const icu::UnicodeString units = Text::toUTF16(last);
            for (int32_t i = 0; i < units.length(); i = units.moveIndex32(i, 1))
                if (!isLetterOrUnderscore(units.char32At(i))) return "cli";
            return "cli " + last;
        }
        return "ModelError";
    }
    if (const auto* answer = dynamic_cast<const AnswerError*>(&error)) return "answer " + answer->printed();
    return exceptionTypeName(error);
}

bool isFinal(const std::exception& error) {
    if (dynamic_cast<const URLError*>(&error) || isCancellation(error)) return false;
    if (const auto* model = dynamic_cast<const ModelError*>(&error)) {
        if (const auto* http = model->as<ModelError::HTTP>()) {
            const auto s = http->status;
            return !(s == 401 || s == 403 || s == 408 || s == 409 || s == 429 || (s >= 500 && s <= 599));
        }
        return model->as<ModelError::Malformed>() || model->as<ModelError::Refused>() ||
               model->as<ModelError::Truncated>();
    }
    return true;
}

}  // namespace nivlet::ModelFailure
