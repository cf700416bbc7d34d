#pragma once
#include "platform/Guard.h"

// An error raised by the database engine layer; its message is shown to the user as is.
class EngineError : public AppError {
public:
    using AppError::AppError;
};
