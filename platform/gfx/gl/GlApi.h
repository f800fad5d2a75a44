/*
 * Turns two lists of OpenGL names into a table of typed function pointers, so that the backend
 * calls GL through members instead of linked functions. Each list is a macro that applies another
 * macro, X, to a pair per entry: the name in capitals, as glcorearb.h spells it in its pointer
 * types, and the name as it is called. GlApi expands the lists to declare its members, and Load
 * expands them again to look the addresses up. Both work from the same rows, so a member cannot be
 * declared and then left out of the loading.
 */
#pragma once

#include <GL/glcorearb.h>

namespace plat::gfx {

// The OpenGL 3.3 core entry points the backend calls, loaded from the context (the
// library exports none of them in a way core profiles promise). Debug output (4.3 or
// KHR_debug) may be missing; everything else must be there.
#define QUILL_GL_REQUIRED(X)                                                                                 \
  X(ACTIVETEXTURE, ActiveTexture)                                                                            \
  X(ATTACHSHADER, AttachShader)                                                                              \
  X(BINDBUFFER, BindBuffer)                                                                                  \
  X(BINDFRAMEBUFFER, BindFramebuffer)                                                                        \
  X(BINDRENDERBUFFER, BindRenderbuffer)                                                                      \
  X(BINDTEXTURE, BindTexture)                                                                                \
  X(BINDVERTEXARRAY, BindVertexArray)                                                                        \
  X(BLENDFUNC, BlendFunc)                                                                                    \
  X(BLITFRAMEBUFFER, BlitFramebuffer)                                                                        \
  X(BUFFERDATA, BufferData)                                                                                  \
  X(BUFFERSUBDATA, BufferSubData)                                                                            \
  X(CHECKFRAMEBUFFERSTATUS, CheckFramebufferStatus)                                                          \
  X(CLEARBUFFERFI, ClearBufferfi)                                                                            \
  X(CLEARBUFFERFV, ClearBufferfv)                                                                            \
  X(CLEARBUFFERIV, ClearBufferiv)                                                                            \
  X(CLEARDEPTH, ClearDepth)                                                                                  \
  X(COLORMASK, ColorMask)                                                                                    \
  X(COMPILESHADER, CompileShader)                                                                            \
  X(CREATEPROGRAM, CreateProgram)                                                                            \
  X(CREATESHADER, CreateShader)                                                                              \
  X(CULLFACE, CullFace)                                                                                      \
  X(DELETEBUFFERS, DeleteBuffers)                                                                            \
  X(DELETEFRAMEBUFFERS, DeleteFramebuffers)                                                                  \
  X(DELETEPROGRAM, DeleteProgram)                                                                            \
  X(DELETERENDERBUFFERS, DeleteRenderbuffers)                                                                \
  X(DELETESHADER, DeleteShader)                                                                              \
  X(DELETETEXTURES, DeleteTextures)                                                                          \
  X(DELETEVERTEXARRAYS, DeleteVertexArrays)                                                                  \
  X(DEPTHFUNC, DepthFunc)                                                                                    \
  X(DEPTHMASK, DepthMask)                                                                                    \
  X(DEPTHRANGE, DepthRange)                                                                                  \
  X(DETACHSHADER, DetachShader)                                                                              \
  X(DISABLE, Disable)                                                                                        \
  X(DISABLEVERTEXATTRIBARRAY, DisableVertexAttribArray)                                                      \
  X(DRAWBUFFERS, DrawBuffers)                                                                                \
  X(DRAWRANGEELEMENTSBASEVERTEX, DrawRangeElementsBaseVertex)                                                \
  X(ENABLE, Enable)                                                                                          \
  X(ENABLEVERTEXATTRIBARRAY, EnableVertexAttribArray)                                                        \
  X(FINISH, Finish)                                                                                          \
  X(FRAMEBUFFERRENDERBUFFER, FramebufferRenderbuffer)                                                        \
  X(FRAMEBUFFERTEXTURE2D, FramebufferTexture2D)                                                              \
  X(FRONTFACE, FrontFace)                                                                                    \
  X(GENBUFFERS, GenBuffers)                                                                                  \
  X(GENFRAMEBUFFERS, GenFramebuffers)                                                                        \
  X(GENRENDERBUFFERS, GenRenderbuffers)                                                                      \
  X(GENTEXTURES, GenTextures)                                                                                \
  X(GENVERTEXARRAYS, GenVertexArrays)                                                                        \
  X(GETACTIVEUNIFORM, GetActiveUniform)                                                                      \
  X(GETERROR, GetError)                                                                                      \
  X(GETFRAMEBUFFERATTACHMENTPARAMETERIV, GetFramebufferAttachmentParameteriv)                                \
  X(GETINTEGERV, GetIntegerv)                                                                                \
  X(GETPROGRAMINFOLOG, GetProgramInfoLog)                                                                    \
  X(GETPROGRAMIV, GetProgramiv)                                                                              \
  X(GETSHADERINFOLOG, GetShaderInfoLog)                                                                      \
  X(GETSHADERIV, GetShaderiv)                                                                                \
  X(GETSTRING, GetString)                                                                                    \
  X(GETUNIFORMLOCATION, GetUniformLocation)                                                                  \
  X(ISRENDERBUFFER, IsRenderbuffer)                                                                          \
  X(ISTEXTURE, IsTexture)                                                                                    \
  X(LINKPROGRAM, LinkProgram)                                                                                \
  X(PIXELSTOREI, PixelStorei)                                                                                \
  X(READBUFFER, ReadBuffer)                                                                                  \
  X(READPIXELS, ReadPixels)                                                                                  \
  X(RENDERBUFFERSTORAGE, RenderbufferStorage)                                                                \
  X(SHADERSOURCE, ShaderSource)                                                                              \
  X(TEXIMAGE2D, TexImage2D)                                                                                  \
  X(TEXPARAMETERI, TexParameteri)                                                                            \
  X(TEXSUBIMAGE2D, TexSubImage2D)                                                                            \
  X(UNIFORM1FV, Uniform1fv)                                                                                  \
  X(UNIFORM1I, Uniform1i)                                                                                    \
  X(UNIFORM2FV, Uniform2fv)                                                                                  \
  X(UNIFORM3FV, Uniform3fv)                                                                                  \
  X(UNIFORM4FV, Uniform4fv)                                                                                  \
  X(UNIFORMMATRIX3X4FV, UniformMatrix3x4fv)                                                                  \
  X(UNIFORMMATRIX4FV, UniformMatrix4fv)                                                                      \
  X(USEPROGRAM, UseProgram)                                                                                  \
  X(VERTEXATTRIBPOINTER, VertexAttribPointer)                                                                \
  X(VIEWPORT, Viewport)

// Entries here may stay null after a Load that returns true, so a caller tests the pointer before
// calling through it, as GlDevice does with DebugMessageCallback before it turns debug output on
// and again before it takes its callback off. Load asks for the plain names, for example
// glDebugMessageCallback, which serve both GL 4.3 and KHR_debug on desktop GL. Moving a row from
// this list to the required one makes a context without that entry fail to load; moving one the
// other way obliges its callers to test for null.
#define QUILL_GL_OPTIONAL(X)                                                                                 \
  X(DEBUGMESSAGECALLBACK, DebugMessageCallback)                                                              \
  X(DEBUGMESSAGECONTROL, DebugMessageControl)

// Every member starts out null and gets its address from Load, so Load has to succeed before an
// entry is called. After it returns true, the members of the required list are non-null and need
// no test. After false the table is part filled: entries that were found are set and the others
// are null. A second Load writes over every member, null results included, so nothing of an
// earlier table is left behind. The pointers carry no ownership; copying a GlApi copies addresses
// only.
struct GlApi {
// Each row becomes one member. X(ACTIVETEXTURE, ActiveTexture) gives PFNGLACTIVETEXTUREPROC
// ActiveTexture = nullptr, since ## joins PFNGL, the capitals and PROC into the type's name. The
// capitals are written out in the list because the preprocessor cannot change the case of a name.
// A misspelt first name fails to compile here as an unknown type, whereas a misspelt second name
// still makes a valid member and shows up in Load, which looks up gl plus that name.
#define QUILL_GL_MEMBER(TYPE, NAME) PFNGL##TYPE##PROC NAME = nullptr;
  // Required and optional entries are declared alike, and nothing in the type tells them apart;
  // the difference lies in Load, which fails for a gap in one list and not in the other. A name
  // may stand in one list only, since a second row for it would declare the same member twice. The
  // helper macro is undefined after use, so it does not leak into the files that include the
  // header.
  QUILL_GL_REQUIRED(QUILL_GL_MEMBER)
  QUILL_GL_OPTIONAL(QUILL_GL_MEMBER)
#undef QUILL_GL_MEMBER

  // Fills the table from `lookup` (a name to an address). False when a required entry
  // is missing; `missing` then names the first.
  bool Load(void* (*lookup)(const char*), const char** missing);
};

} // namespace plat::gfx
