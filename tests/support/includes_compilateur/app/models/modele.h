/*
 * Yields the constant 4, inline so that including sources share one definition.
 */
#pragma once
inline int modele() { return 4; }
