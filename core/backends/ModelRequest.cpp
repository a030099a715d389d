#include "backends/ModelRequest.h"

#include "platform/Text.h"

namespace nivlet {

std::string ToolEndpoint::systemPrompt(const std::string& system) const {
    if (folders.empty()) return system;
    // The tools run in an empty private folder, never in the reader's folders: the model
    // reaches those only through the library's tools, which apply the deny list and the
    // secret screen.
    std::string named;
    for (std::size_t i = 0; i < folders.size(); ++i)
        named += (i == 0 ? "" : i + 1 == folders.size() ? " and " : ", ") + folders[i].string();
    return system + "\n\nThe project's linked folders on this computer: " + named +
           ". Their files are read through the library's tools.";
}

std::string ModelEvent::printed() const {
    const auto quoted = [](const std::string& text) { return Json::write(json(text)); };
    struct Print {
        decltype(quoted)& q;
        std::string operator()(const Started& e) const {
            return e.servers ? "started(servers: " + std::to_string(*e.servers) + ")" : "started";
        }
        std::string operator()(const Text& e) const { return "text(" + q(e.text) + ")"; }
        std::string operator()(const Tool& e) const {
            return "tool(name: " + q(e.name) + (e.detail ? ", detail: " + q(*e.detail) : "") + ")";
        }
        std::string operator()(const Result& e) const {
            std::string text = "result(";
            std::string sep;
            if (e.error) text += "error: " + q(*e.error), sep = ", ";
            if (e.status) text += sep + "status: " + std::to_string(*e.status), sep = ", ";
            if (e.stopReason) text += sep + "stopReason: " + q(*e.stopReason);
            return text + ")";
        }
        std::string operator()(const Thinking&) const { return "thinking"; }
        std::string operator()(const ToolStarted&) const { return "toolStarted"; }
    };
    return std::visit(Print{quoted}, value);
}

std::string_view rawValue(ModelTerms terms) { return terms == ModelTerms::consumer ? "consumer" : "commercial"; }

std::optional<ModelTerms> modelTermsFromRaw(std::string_view raw) {
    if (raw == "consumer") return ModelTerms::consumer;
    if (raw == "commercial") return ModelTerms::commercial;
    return std::nullopt;
}

std::string camelCase(const std::string& key) {
    const std::size_t first = key.find_first_not_of('_');
    if (first == std::string::npos) return key;
    const std::size_t last = key.find_last_not_of('_');
    const std::string inner = key.substr(first, last - first + 1);
    if (inner.find('_') == std::string::npos) return key;

    std::string converted;
    bool firstWord = true;
    std::size_t start = 0;
    while (start <= inner.size()) {
        std::size_t end = inner.find('_', start);
        if (end == std::string::npos) end = inner.size();
        const std::string word = inner.substr(start, end - start);
        if (!word.empty()) {
            const std::string lower = Text::lowercased(word);
            if (firstWord) {
                converted += lower;
            } else {
                // Capitalised: the first character upper case, the rest lower.
                icu::UnicodeString units = Text::toUTF16(lower);
                const UChar32 head = units.char32At(0);
                icu::UnicodeString capital;
                capital.append(u_totitle(head));
                capital.append(units, U16_LENGTH(head), units.length() - U16_LENGTH(head));
                converted += Text::toUTF8(capital);
            }
            firstWord = false;
        }
        start = end + 1;
    }
    return key.substr(0, first) + converted + key.substr(last + 1);
}

json camelCaseKeys(const json& value) {
    if (value.is_array()) {
        json out = json::array();
        for (const json& element : value) out.push_back(camelCaseKeys(element));
        return out;
    }
    if (!value.is_object()) return value;
    json out = json::object();
    for (const auto& [key, element] : value.items()) out[camelCase(key)] = camelCaseKeys(element);
    return out;
}

std::string firstCharacters(const std::string& text, std::size_t count) {
    const std::vector<std::size_t> bounds = Text::graphemeBoundaries(text);
    if (bounds.size() <= count + 1) return text;
    return text.substr(0, bounds[count]);
}

std::string firstBytes(std::string_view bytes, std::size_t count) {
    return Text::validUTF8(bytes.substr(0, std::min(count, bytes.size())));
}

std::string ModelReply::quoted() const {
    return cut == ReplyCut::bytes ? firstBytes(text, 200) : firstCharacters(text, 200);
}

ModelReply replyFromText(std::string text, ReplyCut cut) {
    ModelReply reply{std::move(text), json(), cut};
    std::optional<json> parsed = Json::parse(reply.text);
    if (!parsed) throw ModelError::malformed(reply.quoted());
    reply.value = camelCaseKeys(*parsed);
    return reply;
}

}  // namespace nivlet
