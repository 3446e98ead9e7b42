#include "ui/core/failure.hpp"

#include "ui/core/api_client.hpp"
#include "ui/core/shown_text.hpp"

namespace quillhaven {

std::string failureText(const std::exception& failure, std::string_view fallback) {
    const bool forPeople = dynamic_cast<const ApiError*>(&failure) || dynamic_cast<const ShownError*>(&failure);
    // The service's wording is network text like any other: it must not reorder the line.
    if (forPeople && *failure.what()) return withoutBidiControls(failure.what());
    return std::string(fallback);
}

std::string failureText(std::exception_ptr failure, std::string_view fallback) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return failureText(e, fallback);
    } catch (...) {
        return std::string(fallback);
    }
}

}  // namespace quillhaven
