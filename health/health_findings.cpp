#include "health/health_findings.h"

const char* HealthKindName(HealthKind kind) {
  switch (kind) {
    case HealthKind::String: return "string";
    case HealthKind::Output: return "output";
    case HealthKind::Grid: return "grid";
    case HealthKind::Temperature: return "temperature";
    case HealthKind::Collector: return "collector";
    case HealthKind::Gap: return "gap";
    case HealthKind::Clock: return "clock";
  }
  return "";
}
