/*
 * Keeps one process-wide layout record, created with its defaults on first use.
 */
#include "ui/data/LayoutMetrics.h"

LayoutMetrics& layoutMetrics() {
    static LayoutMetrics metrics;
    return metrics;
}
