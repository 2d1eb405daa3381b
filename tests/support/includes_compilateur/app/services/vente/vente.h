/*
 * Yields the constant 3, inline so that several sources can include it.
 */
#pragma once
inline int vente() { return 3; }
