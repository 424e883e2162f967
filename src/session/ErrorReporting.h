#pragma once

#include "data/Database.h"
#include "session/DialogService.h"

#include <optional>
#include <type_traits>
#include <utility>

// Runs a piece of work that reads or writes the database and shows a database
// error in the standard error box: the one place where a window turns a
// DbError into a message. The caller decides what a failure stops.
//
//     if (!reportingErrors(dialogs, [&] { m_lines.save(row); }))
//         return;
//
// Work that returns a value gives it as an optional, empty after an error.
template <typename Work>
auto reportingErrors(DialogService& dialogs, Work&& work)
{
    using Result = std::invoke_result_t<Work>;
    if constexpr (std::is_void_v<Result>) {
        try {
            std::forward<Work>(work)();
            return true;
        } catch (const DbError& e) {
            dialogs.error(e.text());
            return false;
        }
    } else {
        try {
            return std::optional<Result>(std::forward<Work>(work)());
        } catch (const DbError& e) {
            dialogs.error(e.text());
            return std::optional<Result>();
        }
    }
}
