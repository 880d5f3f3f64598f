#pragma once

#include <string>

struct BackendError;

/// The text a person reads for a backend error, from the locale tables: what
/// happened as far as it concerns them (no answer, too many attempts, an
/// address taken ...). The backend's own words are the error's detail, for
/// the log.
std::string backendErrorText(const BackendError& error);
