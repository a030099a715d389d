/*
 * Writes a page session and its turns to JSON and reads them back, the session handing each turn
 * to the turn's own pair of functions. Both directions spell the same keys, so a key renamed in
 * one must be renamed in the other. An optional value that is unset gets no key at all, rather
 * than a null.
 */
#include "model/PageSession.h"

namespace nivlet {

ordered_json PageSession::Turn::toJson() const {
    ordered_json out = ordered_json::object();
    out["question"] = question;
    out["scope"] = rawValue(scope);
    out["answer"] = answer;
    if (quote) out["quote"] = *quote;
    if (thread) out["thread"] = thread->string();
    out["folded"] = folded;
    out["at"] = Json::finite(at, "\"at\"");
    return out;
}

PageSession::Turn PageSession::Turn::fromJson(const ordered_json& value) {
    Json::asObject(value, "a turn");
    // The braces fill the members in the order Turn declares them, so a member added or moved
    // there must be matched here.
    return Turn{Json::requiredString(value, "question"), Json::requiredEnum<Scope>(value, "scope"),
                Json::requiredString(value, "answer"),   Json::optionalString(value, "quote"),
                Json::optionalUUID(value, "thread"),     Json::requiredBool(value, "folded"),
                Json::requiredDouble(value, "at")};
}

std::vector<PageSession::Turn> PageSession::unfolded() const {
    std::vector<Turn> out;
    for (const Turn& t : turns)
        if (t.scope == Scope::passage && !t.folded && t.thread) out.push_back(t);
    return out;
}

ordered_json PageSession::toJson() const {
    ordered_json out = ordered_json::object();
    out["question"] = question;
    out["project"] = project;
    out["folders"] = folders;
    out["state"] = rawValue(state);
    if (failure) out["failure"] = *failure;
    ordered_json list = ordered_json::array();
    for (const Turn& t : turns) list.push_back(t.toJson());
    out["turns"] = std::move(list);
    out["startedAt"] = Json::finite(startedAt, "\"startedAt\"");
    return out;
}

PageSession PageSession::fromJson(const ordered_json& value) {
    Json::asObject(value, "a page session");
    PageSession s(Json::requiredString(value, "question"), Json::requiredString(value, "project"),
                  Json::stringList(Json::requiredArray(value, "folders"), "\"folders\""),
                  Json::requiredEnum<State>(value, "state"), Json::requiredDouble(value, "startedAt"));
    // The constructor takes neither the failure nor the turns, so both are set afterwards; without
    // these lines they would stay empty and the code would still compile.
    s.failure = Json::optionalString(value, "failure");
    s.turns = Json::list(Json::requiredArray(value, "turns"), Turn::fromJson);
    return s;
}

}  // namespace nivlet
