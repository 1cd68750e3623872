// What happens to a transaction that a script opened (BEGIN without COMMIT) when a command is
// about to close the connection: closing would roll it back without a word, so the user decides.
#pragma once

#include <QString>

#include <functional>

namespace dorvel::db {
class Tdm_dorv_Main;
}

namespace dorvel::workspace {

enum class TTransactionAnswer { Commit, Rollback, Cancel };

// The question and its answers as the box shows them.
inline constexpr const char *OpenTransactionCaption = "Open transaction";
inline constexpr const char *OpenTransactionQuestion =
    "A transaction is open: its changes are not committed yet.\n"
    "Commit them before the database is closed, or roll them back?";
inline constexpr const char *CommitCaption = "Commit";
inline constexpr const char *RollbackCaption = "Roll back";
inline constexpr const char *CancelCaption = "Cancel";
// The status bar's notice while a transaction is open.
inline constexpr const char *TransactionOpenNotice = "Transaction open";

using TTransactionQuestion = std::function<TTransactionAnswer()>;

// Called before a command closes databases. Without an open transaction it asks nothing and
// returns true. Otherwise ask decides: Commit or Rollback ends the transaction and returns
// true; Cancel returns false. When the engine refuses to end it (a commit that fails), the
// transaction stays open, error holds the engine's message and the result is false: the
// command must not close anything then.
bool SettleOpenTransaction(db::Tdm_dorv_Main &dataModule, const TTransactionQuestion &ask, QString &error);

} // namespace dorvel::workspace
