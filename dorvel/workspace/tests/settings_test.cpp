#include "workspace_test_support.h"
