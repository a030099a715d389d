#pragma once

#include <memory>
#include <string>

#include "backends/ModelConnection.h"

namespace nivlet {

// What every one-shot writer holds: the reader's connection, the model it names, the HTTP
// session of the Messages API back-end and the retry back-off handed to the engine.
struct ModelWriter {
    ModelConnection connection;
    std::string model;
    std::shared_ptr<HTTPSession> session;
    double backoff = 1.0;

    ModelWriter(ModelConnection connection, std::string model, std::shared_ptr<HTTPSession> session)
        : connection(std::move(connection)), model(std::move(model)), session(std::move(session)) {}

    // The engine every writer calls: screened for credential-like text unless the reader
    // confirmed sending it.
    std::shared_ptr<const ModelEngine> engine() const { return connection.screenedEngine(session, backoff); }
};

}  // namespace nivlet
