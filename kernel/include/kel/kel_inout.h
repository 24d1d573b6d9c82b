/* Inlets, outlets and delivery: objects connected by patch cords send each other messages
   depth-first; inlet proxies tell an object which inlet a message came through. */
#ifndef KEL_INOUT_H
#define KEL_INOUT_H
#include "kel_types.h"
KEL_BEGIN_C

typedef struct inlet t_inlet;
typedef struct outlet t_outlet;

/* Inlets, pushed at the head of the owner's inlet list: make them right to left. */
void *inlet_new(void *owner, const char *name);
void *inlet4(void *owner, void *receiver, const char *accepted, const char *methodname);
void *intin(void *owner, short n);    /* in1..in9, declared int */
void *floatin(void *owner, short n);  /* ft1..ft9, declared float */
void *inlet_to(void *inlet, void *receiver);

/* Outlets, pushed at the head of the owner's outlet list: make them right to left. */
void *outlet_new(void *owner, const char *type);
void *bangout(void *owner);
void *intout(void *owner);
void *floatout(void *owner);
void *listout(void *owner);

/* Delivery: (void *)1 when the walk ran, 0 when the stack guard stopped it. */
void *outlet_bang(t_outlet *x);
void *outlet_int(t_outlet *x, t_atom_long n);
void *outlet_float(t_outlet *x, double f);
void *outlet_list(t_outlet *x, t_symbol *s, short argc, t_atom *argv);
void *outlet_anything(t_outlet *x, t_symbol *s, short argc, t_atom *argv);
void *outlet_fixfix(t_outlet *x, t_atom_long a, t_atom_long b);
/* One atom as int, float or a selector; several as list or as a selector with arguments. */
void *outlet_atoms(t_outlet *x, short argc, t_atom *argv);

/* Connections: 0 when connected, 1 when refused. */
t_atom_long outlet_add(t_outlet *x, void *receiver);
void outlet_rm(t_outlet *x, void *receiver);

/* The default list method: spreads a list over the object's inlets. */
void *stdlist(void *x, t_symbol *s, short argc, t_atom *argv);
/* An instance made through the object maker, or 0. */
void *newinstance(t_symbol *s, short argc, t_atom *argv);

/* Proxies: an extra inlet that tells its owner which inlet a message came through. */
void *proxy_new(void *owner, t_atom_long id, t_atom_long *stuffloc);
t_atom_long proxy_getinlet(t_object *owner);

KEL_END_C
#endif
