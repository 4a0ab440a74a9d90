// SPDX-License-Identifier: MIT
// The part of GLUT that the programs call, for the web build: WebGL (OpenGL ES 2.0) for the drawing
// and one canvas on the page for each window (glut.cpp). It stands where the desktop's GL/glut.h
// stands, so the programs include it the same way.
#pragma once

#include <GLES2/gl2.h>

#ifdef __cplusplus
extern "C" {
#endif

// As GLUT numbers the keys its special-key callback gets.
#define GLUT_KEY_F1 1
#define GLUT_KEY_F2 2
#define GLUT_KEY_F3 3
#define GLUT_KEY_F4 4
#define GLUT_KEY_F5 5
#define GLUT_KEY_F6 6
#define GLUT_KEY_F7 7
#define GLUT_KEY_F8 8
#define GLUT_KEY_F9 9
#define GLUT_KEY_F10 10
#define GLUT_KEY_F11 11
#define GLUT_KEY_F12 12
#define GLUT_KEY_LEFT 100
#define GLUT_KEY_UP 101
#define GLUT_KEY_RIGHT 102
#define GLUT_KEY_DOWN 103
#define GLUT_KEY_PAGE_UP 104
#define GLUT_KEY_PAGE_DOWN 105
#define GLUT_KEY_HOME 106
#define GLUT_KEY_END 107
#define GLUT_KEY_INSERT 108

void glutInit(int *argc, char **argv);
void glutInitWindowSize(int width, int height);
void glutInitWindowPosition(int x, int y);
int glutCreateWindow(const char *title);
void glutDisplayFunc(void (*callback)(void));
void glutReshapeFunc(void (*callback)(int width, int height));
void glutSpecialFunc(void (*callback)(int key, int x, int y));
int glutGetWindow(void);
void glutSetWindow(int window);
void glutPostRedisplay(void);
void glutMainLoop(void);

#ifdef __cplusplus
}
#endif
