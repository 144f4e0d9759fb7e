#pragma once
// The per-step results file: its name, the writer and the existence probe.
namespace qv {}
