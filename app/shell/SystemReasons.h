#pragma once

#include <string>

#include "base/ImageDecoding.h"

class LocalizedStrings;

/// The reason a file operation failed, as a person reads it in their
/// language: the system's errno mapped to the application's own texts
/// (a full disk, a missing file, no permission, ...), never the system's
/// English words. A code without a text of its own is named by its number.
std::string systemReasonText(const LocalizedStrings& strings, int code);

/// Why a picture file gave no picture, in the person's language.
std::string imageFileProblemText(const LocalizedStrings& strings, const ImageFileProblem& problem);
