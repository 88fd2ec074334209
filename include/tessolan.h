/* SPDX-License-Identifier: MIT */
/* tessolan.h -- interface of the tessolan processing block.

   tessolan is a dynamic library (libtessolan.so, tessolan.dll) that a host
   program loads and drives as one processing block through two operations:

     initialize  takes three parameters and fixes the block's settings;
     update      maps an array of input values to an array of output values
                 according to the latest settings.

   Every number that crosses the boundary is an IEEE 754 double, passed by
   address in an array that the host allocates, sizes and owns.
   The library never allocates or frees memory, and keeps no pointer beyond
   the call that receives it.
   It checks no length, reports no error and reads no file or environment.
   It runs no code when it is loaded, on a thread's start or exit, or when
   it is unloaded, and imports nothing.

   This header is C and C++.
   Hosts that link the library use the two declarations.
   Hosts that load it by file name (dlopen, LoadLibrary) look up the export
   names "initialize" and "update" and convert what they get to the pointer
   types tessolan_initialize_fn and tessolan_update_fn below.

   What a host must know:
   - One loaded copy of the library is one block. Loading the same file
     again gives the same copy and the same settings; a second,
     independent block needs a second file (a copy under another name).
   - update takes no lengths. The host sizes both arrays for the current
     settings (see update); a smaller array is written past its end, into
     the host's own memory.
   - Linked with -ltessolan, a function of the host's own named initialize
     or update takes precedence over the block's without a link error, and
     the block is then never configured. Loading the file by name, with
     RTLD_LOCAL on POSIX, and looking the two names up in it avoids that.
   - The Debian packages (apt install ./libtessolan_*.deb and the others)
     put the library in /usr/lib/<triplet>/libtessolan.so and this header
     in /usr/include.
*/
#ifndef TESSOLAN_H
#define TESSOLAN_H

/* The version of this interface and of the library built with it, in the
   MAJOR.MINOR.PATCH form of semantic versioning.
   This is the one place the version is written; the build reads it here. */
#define TESSOLAN_VERSION_MAJOR 1
#define TESSOLAN_VERSION_MINOR 1
#define TESSOLAN_VERSION_PATCH 0

/* TESSOLAN_API marks the two exported operations: dllexport while the
   library itself is built, dllimport for Windows consumers that link it,
   default visibility elsewhere. */
#if defined(_WIN32) || defined(__CYGWIN__)
#  if defined(TESSOLAN_BUILDING_LIBRARY)
#    define TESSOLAN_API __declspec(dllexport)
#  else
#    define TESSOLAN_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__) || defined(__clang__)
#  define TESSOLAN_API __attribute__((visibility("default")))
#else
#  define TESSOLAN_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* initialize -- fix the block's settings.

   params  the address of at least three doubles.
           Exactly params[0], params[1] and params[2] are read.
           params is never written, and elements from index 3 on are never
           touched.
   result  the address of one double.
           1.0 is written to it on every call, whatever the parameters.
           It is never read, and nothing beyond it is touched.

   Each parameter is truncated toward zero to a 32-bit signed integer
   (2.7 gives 2, -1.7 gives -1).
   A NaN, an infinity, or a value whose truncation lies outside
   -2147483648 .. 2147483647 gives -2147483648.

     params[0] -> mode          1 block fill, 2 broadcast, any other value
                                (0 and negative values included) one-to-one
     params[1] -> block_length
     params[2] -> block_count

   Nothing is validated or reported.
   Each call replaces all three settings.
   initialize may be called any number of times, before or between update
   calls.
   Until the first call all three settings are zero, so update writes
   nothing.

   The settings exist once per loaded copy of the library and are shared by
   every caller in the process: the latest initialize governs every later
   update.
   initialize must not overlap another initialize or any update. */
TESSOLAN_API void initialize(const double *params, double *result);

/* update -- map input values to output values by the current settings.

   Let element_count be block_count * block_length, taken as an exact
   product.
   When element_count is not within 1 .. 2147483647, update reads nothing
   and writes nothing, in every mode.
   Otherwise:

     block fill (mode 1): when block_count > 0 and block_length > 0, reads
       input[0 .. block_count-1] and writes output[0 .. element_count-1]:
       input i fills output[i*block_length .. (i+1)*block_length-1].
       When either count is zero or negative, nothing is read or written.
     broadcast (mode 2): reads input[0] only and writes it to
       output[0 .. element_count-1].
     one-to-one (any other mode): reads input[0 .. element_count-1] and
       writes output[0 .. element_count-1], element for element.

   Every value written is the input value multiplied by the block's gain of
   1.0, rounded to double, so outputs equal inputs bit for bit, -0.0,
   subnormals and infinities included. The one exception is a signalling
   NaN, which comes out as the corresponding quiet NaN (sign and payload
   kept).

   The product is formed from the bits of the value, with integer
   operations: neither function executes a floating-point instruction on a
   host value or touches the floating-point control or status registers.
   So the results are the same whatever the host's floating-point settings
   (flush-to-zero, denormals-are-zero, rounding direction, x87 precision,
   unmasked exceptions, non-IEEE modes), nothing traps, and the host's
   exception flags are left exactly as they were: a signalling NaN or a
   subnormal input raises no invalid or denormal flag.

   update only reads through input and only writes through output.
   No element of output is read, and every element after the last one
   written keeps its value.
   The host sizes both arrays for the current settings, as arrays of
   doubles with a double's alignment; update checks no length.
   The arrays may overlap, output on input (an update in place) or shifted
   against it.
   Elements of input that are also elements of output are then overwritten
   as outputs, and the result is that of processing one element at a time
   in ascending order.

   update keeps no state and allocates nothing.
   Several update calls may run at once on different threads, each with its
   own output array; none may overlap an initialize. */
TESSOLAN_API void update(const double *input, double *output);

/* Pointer types for hosts that load the library by file name. */
typedef void (*tessolan_initialize_fn)(const double *params, double *result);
typedef void (*tessolan_update_fn)(const double *input, double *output);

#ifdef __cplusplus
}
#endif

#endif /* TESSOLAN_H */
