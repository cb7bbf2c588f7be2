; Busy test firmware for the Virus machine: the test firmware's boot
; program, host protocol and note handling (see virus_fw.asm), with an
; operating system that works the DSP as a real one does. Each transmit slot
; the interrupt hands out the sample made during the slot before and wakes
; the main loop, which then runs its voices: the saw (stepped by note x $1000
; a slot while the gate is open) goes into a delay line of TAPS words (a
; modulo buffer), and each of VOICES voices (a hardware loop) runs the
; TAPS-tap averaging filter over it with MACs and parallel X/Y moves and steps
; its own noise word (ASL, IFcc, a word of X memory each). The voices' sum is
; the moving average of the saw over TAPS slots, scaled by the level in
; parameter 40. The voice count keeps the DSP 80-90 % busy at the Virus C's
; clock; the rest of the slot the main loop waits.
; X memory as in virus_fw.asm, and: $13 the next slot's sample, $20 bit 0
; "a slot went out", $30-$33 registers the interrupts keep, $300 the delay
; line, $380 the voices' noise words. Y memory: $300 the filter's taps.

TAPS	equ	16
VOICES	equ	50

	org	p:$0
	jmp	start
	org	p:$38
	jsr	txint
	org	p:$60
	jsr	rxint

	org	p:$100
start	move	#>$000009,y0
	movep	y0,x:$fffd		; PLL
	move	#>$40,y0
	movep	y0,x:$ffc4		; host port on
	move	#>$01,y0
	movep	y0,x:$ffc2		; host receive interrupt
	clr	b
	move	b1,x:$10
	move	b1,x:$11
	move	b1,x:$13
	move	b1,x:$15
	move	b1,x:$1A
	move	b1,x:$1F
	move	b1,x:$20
	move	#>$400000,y1
	move	y1,x:$228		; level one half
; the delay line silent, each tap 1 / (TAPS x VOICES), noise words 1..VOICES
	move	#>$300,r0
	movec	#TAPS-1,m0
	move	#>$300,r4
	movec	#TAPS-1,m4
	move	#>$380,r6
	movec	#VOICES-1,m6
	move	#>$800000/TAPS/VOICES,y0
	do	#TAPS,init1
	move	b1,x:(r0)+
	move	y0,y:(r4)+
init1
	move	#>1,x0
	do	#VOICES,init2
	add	x0,b
	move	b1,x:(r6)+
init2
	move	#>$E10000,x1		; the noise words' feedback
	move	#>$F40000,y1
ack1	jclr	#1,x:$ffc3,ack1
	movep	y1,x:$ffc7
	move	#>$7F0000,y1
ack2	jclr	#1,x:$ffc3,ack2
	movep	y1,x:$ffc7
	move	#>$000200,y0
	dc	$04C6D6			; movep y0,x:<<$ffffb6 (TCCR: two slots a frame)
	move	#>$400001,y0
	dc	$04C6D5			; movep y0,x:<<$ffffb5 (TCR: TE0, transmit interrupt)
	andi	#$fc,mr
loop	wait			; idle until the next interrupt
	jclr	#0,x:$20,loop		; woken by the host port: nothing to make
	bclr	#0,x:$20
; the saw, or silence while the gate is closed
	clr	a
	move	x:$10,b
	tst	b
	dc	$05A408			; beq osc
	move	x:$11,a
	move	x:$12,x0
	add	x0,a
	move	a1,x:$11
osc	move	a1,x:(r0)+		; the newest sample; r0 at the oldest
	clr	a
	do	#VOICES,vend
	move	x:(r0)+,x0	y:(r4)+,y0
	rep	#TAPS-1
	mac	x0,y0,a	x:(r0)+,x0	y:(r4)+,y0
	mac	x0,y0,a	x:(r6),b
	asl	b
	dc	$20286B			; ifcs eor x1,b
	move	b1,x:(r6)+
vend
	move	a,x0
	move	x:$228,y0
	mpy	x0,y0,a
	move	a,x:$13
	jmp	loop

; One slot: the sample made during the slot before.
txint	move	y1,x:$33
	move	x:$13,y1
	dc	$04C7C0			; movep y1,x:<<$ffffa0 (TX0)
	move	x:$33,y1
	bset	#0,x:$20
	rti

rxint	move	b2,x:$30		; the voice loop's b survives the service
	move	b1,x:$31
	move	b0,x:$32
	movep	x:$ffc6,b
	move	b1,x:$16
	jset	#1,x:$15,rxpre
	jset	#0,x:$15,rxpar
	move	#>$FFFF00,y1
	and	y1,b
	move	#>$F4F400,y1
	cmp	y1,b
	jeq	rxpage
	move	x:$16,b
	move	#>$F47555,y1
	cmp	y1,b
	jeq	rxpbeg
	jset	#23,x:$16,rxstat
; a data byte
	move	x:$16,b
	rep	#16
	lsr	b
	jset	#0,x:$1A,rxd2
	move	b1,x:$1B
	move	#>1,y1
	move	y1,x:$1A
	jmp	rxret
rxd2	move	b1,x:$1C
	clr	b
	move	b1,x:$1A
	move	x:$1D,b
	move	#>$F0,y1
	and	y1,b
	move	#>$80,y1
	cmp	y1,b
	jeq	rxoff
	move	#>$B0,y1
	cmp	y1,b
	jeq	rxcc
	move	#>$90,y1
	cmp	y1,b
	jne	rxend
	move	x:$1C,b
	tst	b
	jeq	rxoff
	move	x:$1B,b
	rep	#12
	lsl	b
	move	b1,x:$12
	move	#>1,y1
	move	y1,x:$10
	jmp	rxret
rxoff	clr	b
	move	b1,x:$10
rxend	jmp	rxret
; a controller sets the parameter of its number, as page A does
rxcc	move	x:$1B,n1
	move	x:$1C,b
	rep	#16
	lsl	b
	move	#>$200,r1
	move	b1,x:(r1+n1)
	jmp	rxret
rxstat	move	x:$16,b
	rep	#16
	lsr	b
	move	b1,x:$1D
	clr	b
	move	b1,x:$1A
	jmp	rxret
rxpage	move	x:$16,b
	move	b1,x:$17
	move	#>1,y1
	move	y1,x:$15
	jmp	rxret
; part << 16 | parameter << 8 | value
rxpar	move	x:$16,b
	move	b1,x:$18
	move	#>$0000FF,y1
	and	y1,b
	rep	#16
	lsl	b
	move	b1,x:$19
	move	x:$16,b
	rep	#8
	lsr	b
	move	#>$0000FF,y1
	and	y1,b
	move	b1,n1
	move	#>$200,r1
	move	x:$19,b
	move	b1,x:(r1+n1)
	clr	b
	move	b1,x:$15
	jmp	rxret
rxpbeg	move	#>87,y1
	move	y1,x:$1E
	move	#>$3FF,r2
	move	#>2,y1
	move	y1,x:$15
	jmp	rxret
; the header word lands at x:$3FF, the data from x:$400
rxpre	move	x:$16,b
	move	b1,x:(r2)+
	move	x:$1E,b
	move	#>1,y1
	sub	y1,b
	move	b1,x:$1E
	jne	rxpend
	move	x:$1F,b
	move	#>1,y1
	add	y1,b
	move	b1,x:$1F
	move	x:$40D,b		; data word 13 holds bytes 39, 40 and 41
	rep	#8
	lsr	b
	move	#>$0000FF,y1
	and	y1,b
	rep	#16
	lsl	b
	move	b1,x:$228		; the preset's level
	clr	b
	move	b1,x:$15
	move	#>$F4F4F4,y1
rxpack	jclr	#1,x:$ffc3,rxpack
	movep	y1,x:$ffc7
rxpend

rxret	move	x:$30,b2
	move	x:$31,b1
	move	x:$32,b0
	rti

; The boot program.
	org	p:$1000
boot	move	#>$40,y0
	movep	y0,x:$ffc4
bcount	jclr	#0,x:$ffc3,bcount
	movep	x:$ffc6,a
	tst	a
	jeq	start
baddr	jclr	#0,x:$ffc3,baddr
	movep	x:$ffc6,y0
	move	y0,r0
	move	#>1,x0
bword	jclr	#0,x:$ffc3,bword
	movep	x:$ffc6,y0
	dc	$075886			; movem y0,p:(r0)+ (a56 has no MOVEM)
	sub	x0,a
	jne	bword
	jmp	bcount
