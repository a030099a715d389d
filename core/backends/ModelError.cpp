#include "backends/ModelError.h"

#include "platform/Json.h"

namespace nivlet {

namespace {

std::string describeModelError(const ModelError::Case& value) {
    struct Describe {
        std::string operator()(const ModelError::HTTP& e) const {
            return e.service + " error " + std::to_string(e.status) + ": " + e.body;
        }
        std::string operator()(const ModelError::Malformed& e) const { return "Unexpected response: " + e.text; }
        std::string operator()(const ModelError::NotSignedIn& e) const {
            return e.name + " is not signed in. Run it once in a terminal";
        }
        std::string operator()(const ModelError::CLI& e) const { return e.message; }
        std::string operator()(const ModelError::MissingAPIKey&) const { return "Connect a model in Settings"; }
        std::string operator()(const ModelError::Refused&) const { return "Claude declined this request"; }
        std::string operator()(const ModelError::Truncated&) const { return "The response was cut off"; }
    };
    return std::visit(Describe{}, value);
}

std::string quoted(const std::string& text) { return Json::write(json(text)); }

}  // namespace

ModelError::ModelError(Case value) : Error(describeModelError(value)), value_(std::move(value)) {}

std::string ModelError::printed() const {
    struct Print {
        std::string operator()(const HTTP& e) const {
            return "http(status: " + std::to_string(e.status) + ", body: " + quoted(e.body) + ")";
        }
        std::string operator()(const Malformed& e) const { return "malformed(" + quoted(e.text) + ")"; }
        std::string operator()(const NotSignedIn& e) const { return "notSignedIn(name: " + quoted(e.name) + ")"; }
        std::string operator()(const CLI& e) const { return "cli(message: " + quoted(e.message) + ")"; }
        std::string operator()(const MissingAPIKey&) const { return "missingAPIKey"; }
        std::string operator()(const Refused&) const { return "refused"; }
        std::string operator()(const Truncated&) const { return "truncated"; }
    };
    return std::visit(Print{}, value_);
}

}  // namespace nivlet
