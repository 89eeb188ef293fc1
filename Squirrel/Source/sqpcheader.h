// Common includes of the script language's implementation files.
#pragma once

#include <cassert>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "squirrel.h"
#include "squtils.h"
