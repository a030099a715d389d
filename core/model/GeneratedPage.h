#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/Date.h"
#include "platform/Json.h"
#include "platform/Record.h"
#include "platform/UUID.h"

namespace nivlet {

// How a page of the library was written from a reader's question.
struct GeneratedPage {
    // One library document the writer read (not the library's own read-dates record).
    struct DocumentRead {
        UUID id;
        std::string title;

        auto fields() const { return std::tie(id, title); }
        bool operator==(const DocumentRead& other) const { return Record::same(*this, other); }
        ordered_json toJson() const;
        static DocumentRead fromJson(const ordered_json& value);
    };

    std::string question;
    std::optional<std::string> folder;
    std::optional<std::string> path;  // compared for exact equality to find pages written from a path
    std::optional<std::vector<DocumentRead>> documents;
    std::string provider;
    std::string model;
    std::string format;
    Date startedAt = 0;

    GeneratedPage() = default;
    // `documents` comes last here, unlike the field order.
    GeneratedPage(std::string question, std::optional<std::string> folder, std::optional<std::string> path,
                  std::string provider, std::string model, std::string format, Date startedAt,
                  std::optional<std::vector<DocumentRead>> documents)
        : question(std::move(question)), folder(std::move(folder)), path(std::move(path)),
          documents(std::move(documents)), provider(std::move(provider)), model(std::move(model)),
          format(std::move(format)), startedAt(startedAt) {}

    // What the writer read: the folder and/or "N documents", joined with " and ".
    std::string readLine() const;

    auto fields() const { return std::tie(question, folder, path, documents, provider, model, format, startedAt); }
    bool operator==(const GeneratedPage& other) const { return Record::same(*this, other); }
    ordered_json toJson() const;
    static GeneratedPage fromJson(const ordered_json& value);
};

}  // namespace nivlet
