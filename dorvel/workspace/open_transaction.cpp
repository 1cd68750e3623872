// Settling an open transaction before the connection is closed.
#include "open_transaction.h"

#include "dm_dorv_main.h"
#include "sqlite_api.h"

namespace dorvel::workspace {

bool SettleOpenTransaction(db::Tdm_dorv_Main &dataModule, const TTransactionQuestion &ask, QString &error)
{
    error.clear();
    if (!dataModule.InTransaction())
        return true;
    // Without anyone to ask, nothing is decided for the user: the command waits.
    const TTransactionAnswer answer = ask ? ask() : TTransactionAnswer::Cancel;
    if (answer == TTransactionAnswer::Cancel)
        return false;
    const bool commit = answer == TTransactionAnswer::Commit;
    if (dataModule.EndTransaction(commit))
        return true;
    error = db::LastErrorText();
    if (error.isEmpty())
        error = commit ? QStringLiteral("The transaction could not be committed.")
                       : QStringLiteral("The transaction could not be rolled back.");
    return false;
}

} // namespace dorvel::workspace
