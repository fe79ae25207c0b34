/*
 * Only the constructor, which reads the system decimal separator once.
 */
#include "helpers/ClassFunction.h"

#include "platform/SystemSettings.h"

TFunctionClass::TFunctionClass() : decimal_separator_(platform::DecimalSeparator()) {}
