// What a child window asks of the main window.
#pragma once

namespace dorvel::workspace {

class TWorkspaceHost {
public:
    virtual ~TWorkspaceHost() = default;
    // An SQL editor starts / ends an execution (the running count).
    virtual void ExecutionStarted() = 0;
    virtual void ExecutionFinished() = 0;
    virtual int ActiveExecutions() const = 0;
    // The schema or the set of databases changed: refresh the explorer, close windows of
    // databases that are gone.
    virtual void SchemaChanged() = 0;
};

} // namespace dorvel::workspace
