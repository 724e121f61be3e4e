// One transaction on the workspace for as long as the guard lives: begun by the constructor,
// kept by commit(), rolled back when the guard ends without it (an error, an early return).
// A rollback that fails because the connection is gone is swallowed: nothing more can be undone.
#pragma once

#include "db/engine/workspace.h"

namespace import {

class TransactionGuard
{
public:
    // Throws db::Error when the transaction cannot be begun (one is already open).
    explicit TransactionGuard(db::Workspace& workspace) : workspace_(workspace)
    {
        workspace_.begin_trans();
        active_ = true;
    }
    ~TransactionGuard() { rollback(); }
    TransactionGuard(const TransactionGuard&) = delete;
    TransactionGuard& operator=(const TransactionGuard&) = delete;

    // Throws db::Error when the commit fails; the workspace has then rolled back.
    void commit()
    {
        active_ = false;
        workspace_.commit_trans();
    }
    void rollback() noexcept
    {
        if (!active_)
            return;
        active_ = false;
        try {
            workspace_.rollback();
        } catch (...) {
            // The connection is closing or broken.
        }
    }
    bool active() const { return active_; }

private:
    db::Workspace& workspace_;
    bool active_ = false;
};

} // namespace import
