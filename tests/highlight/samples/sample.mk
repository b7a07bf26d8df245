# Makefile
CC ?= gcc
CFLAGS := -O2 -Wall
SOURCES = $(wildcard src/*.c)
OBJECTS = $(SOURCES:.c=.o)

.PHONY: all clean

all: app

app: $(OBJECTS)
	$(CC) $(CFLAGS) -o $@ $^

%.o: %.c
	@echo "Compiling $<"
	$(CC) $(CFLAGS) -c $< -o $@

clean:
	rm -f app $(OBJECTS)

ifeq ($(DEBUG),1)
CFLAGS += -g
endif
